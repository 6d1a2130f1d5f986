#pragma once
// cGdiPlus: saves the picture a picture box holds as an image file. The file
// name's extension picks the encoder, so one call writes BMP, PNG, GIF, TIFF
// or JPEG. Encoders are keyed by the file-name patterns they list ("*.BMP",
// "*.JPG", ...), without regard to letter case, and only those that can
// write on this system at run time are listed (TIFF needs Qt's image-format
// plugins; GIF is written through giflib, as Qt writes none).
//
// A failure raises Error with a status number and its GdiErrorString text;
// writing failures take the statuses of the original table: a folder that
// does not exist 10 ("File Not Found"), no permission 12 ("Access Denied"),
// any other write error 7 ("Win32 Error"), a picture that cannot be encoded
// 2 ("Invalid Parameter"). A name without a known extension fails without
// raising Error. Nothing here shows a window or a message.
#include <QImage>
#include <QRgb>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

class PictureBox;

class cGdiPlus {
 public:
  // Reads the encoder list once.
  cGdiPlus();

  // Saves the box's Picture() (not its persistent image). quality goes to
  // JPEG (extensions starting with "J") unchanged. True when written.
  bool PictureBoxToFile(const PictureBox& box, const std::string& fileName, int32_t quality);
  // The same for any picture.
  bool PictureToFile(const QImage& picture, const std::string& fileName, int32_t quality);

  // The text of a status; "Unknown GDI+ Error" for 0, negatives and others.
  static std::string GdiErrorString(int32_t status);
  // The text after the last "." when no "\" or "/" follows it, else "".
  static std::string GetFileExtension(const std::string& path);
  // -1 when no encoder lists the pattern ("*.PNG"; case ignored).
  int32_t GetEncoderIndex(const std::string& pattern) const;
  // The pattern lists of the encoders, in encoder order.
  const std::vector<std::string>& EncoderPatterns() const { return patterns_; }

  // Raised on every failure of an encoder step (status, text).
  std::function<void(int32_t status, const std::string& text)> Error;

  // Statuses the class raises.
  static constexpr int32_t kInvalidParameter = 2;
  static constexpr int32_t kWin32Error = 7;
  static constexpr int32_t kFileNotFound = 10;
  static constexpr int32_t kAccessDenied = 12;

 private:
  enum class Codec { Bmp, Jpeg, Gif, Tiff, Png };
  void LoadEncoders();
  void AddEncoderKeys(const std::string& list, char separator, int32_t index);
  bool Fail(int32_t status);

  std::vector<Codec> encoders_;
  std::vector<std::string> patterns_;
  std::map<std::string, int32_t> keys_;  // upper-case pattern -> encoder index
};

// The sixteen standard colours, as RGB.
extern const std::array<QRgb, 16> kStandardColours;

// Writes a picture as a GIF through giflib: with its own colours exactly when
// it has at most 256; else the standard colours it holds and every colour a
// thousandth of the picture shows stay exact, a quantised palette fills the
// rest, and each other colour takes its nearest entry. False on any failure
// of the write.
bool WriteGif(const QImage& picture, const std::string& fileName);
// The same GIF into `bytes`, for a writer that commits them itself.
bool EncodeGif(const QImage& picture, std::string& bytes);

}  // namespace platform
