#include "platform/picture.h"
#include "platform/runtime.h"

#include <gif_lib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <unordered_map>

#include "platform/picturebox.h"
#include "platform/textfile.h"

namespace platform {
namespace {

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// giflib's output function: the bytes go to the std::string of UserData.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int n) {
  if (n <= 0) return 0;
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data),
                                                   static_cast<size_t>(n));
  return n;
}

// The status of a file that could not be opened for writing.
int32_t OpenFailureStatus(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return cGdiPlus::kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return cGdiPlus::kAccessDenied;
    default:
      return cGdiPlus::kWin32Error;
  }
}

// giflib wants a colour map of 2^n entries.
int MapSize(size_t colours) {
  int n = 2;
  while (static_cast<size_t>(n) < colours) n *= 2;
  return n;
}

}  // namespace

cGdiPlus::cGdiPlus() { LoadEncoders(); }

void cGdiPlus::LoadEncoders() {
  // The encoders in the order the platform lists them, each with its patterns.
  struct Entry {
    Codec codec;
    const char* qtFormat;  // nullptr: written by giflib
    const char* patterns;
  };
  static constexpr Entry kEntries[] = {
      {Codec::Bmp, "bmp", "*.BMP;*.DIB"},
      {Codec::Jpeg, "jpeg", "*.JPG;*.JPEG;*.JPE;*.JFIF"},
      {Codec::Gif, nullptr, "*.GIF"},
      {Codec::Tiff, "tiff", "*.TIF;*.TIFF"},
      {Codec::Png, "png", "*.PNG"},
  };
  const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
  for (const Entry& e : kEntries) {
    if (e.qtFormat && !writable.contains(QByteArray(e.qtFormat))) continue;
    encoders_.push_back(e.codec);
    patterns_.emplace_back(e.patterns);
  }
  keys_.clear();
  for (int32_t i = static_cast<int32_t>(encoders_.size()) - 1; i >= 0; --i)
    AddEncoderKeys(patterns_[static_cast<size_t>(i)], ';', i);
}

void cGdiPlus::AddEncoderKeys(const std::string& list, char separator, int32_t index) {
  size_t start = 0;
  for (size_t at = list.find(separator); at != std::string::npos;
       at = list.find(separator, start)) {
    keys_[rt::UCase(list.substr(start, at - start))] = index;
    start = at + 1;
  }
  const std::string last = Trim(list.substr(start));
  if (!last.empty()) keys_[rt::UCase(last)] = index;
}

int32_t cGdiPlus::GetEncoderIndex(const std::string& pattern) const {
  const auto it = keys_.find(rt::UCase(pattern));
  return it == keys_.end() ? -1 : it->second;
}

std::string cGdiPlus::GetFileExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return {};
  if (path.find_first_of("\\/", dot) != std::string::npos) return {};
  return path.substr(dot + 1);
}

std::string cGdiPlus::GdiErrorString(int32_t status) {
  static constexpr const char* kTexts[] = {
      "Generic Error",         "Invalid Parameter",    "Out Of Memory",
      "Object Busy",           "Insufficient Buffer",  "Not Implemented",
      "Win32 Error",           "Wrong State",          "Aborted",
      "File Not Found",        "Value Overflow",       "Access Denied",
      "Unknown Image Format",  "FontFamily Not Found", "FontStyle Not Found",
      "Not TrueType Font",     "Unsupported Gdiplus Version",
      "Gdiplus Not Initialized", "Property Not Found", "Property Not Supported",
  };
  if (status >= 1 && status <= 20) return kTexts[status - 1];
  return "Unknown GDI+ Error";
}

bool cGdiPlus::Fail(int32_t status) {
  if (Error) Error(status, GdiErrorString(status));
  return false;
}

bool cGdiPlus::PictureBoxToFile(const PictureBox& box, const std::string& fileName,
                                int32_t quality) {
  return PictureToFile(box.Picture(), fileName, quality);
}

bool cGdiPlus::PictureToFile(const QImage& picture, const std::string& fileName,
                             int32_t quality) {
  const std::string ext = GetFileExtension(fileName);
  const int32_t index = GetEncoderIndex("*." + ext);
  if (index < 0) return false;
  if (picture.isNull()) return Fail(kInvalidParameter);
  const Codec codec = encoders_[static_cast<size_t>(index)];

  // Encoded in memory, then committed as every writer commits: a save that
  // fails or is killed part-way leaves the file that was there, never a cut
  // picture.
  std::string bytes;
  bool encoded = false;
  if (codec == Codec::Gif) {
    encoded = EncodeGif(picture, bytes);
  } else {
    QByteArray data;
    QBuffer buffer(&data);
    if (buffer.open(QIODevice::WriteOnly)) {
      static constexpr const char* kFormats[] = {"bmp", "jpeg", nullptr, "tiff", "png"};
      QImageWriter writer(&buffer, kFormats[static_cast<int>(codec)]);
      if (codec == Codec::Jpeg) writer.setQuality(quality);
      encoded = writer.write(picture);
      bytes.assign(data.constData(), static_cast<size_t>(data.size()));
    }
  }
  if (!encoded) return Fail(kWin32Error);
  int err = 0;
  if (!rt::CommitFile(fileName, bytes, nullptr, &err)) return Fail(OpenFailureStatus(err));
  return true;
}

bool WriteGif(const QImage& picture, const std::string& fileName) {
  std::string bytes;
  return EncodeGif(picture, bytes) && rt::CommitFile(fileName, bytes);
}

bool EncodeGif(const QImage& picture, std::string& bytes) {
  bytes.clear();
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  const int w = rgb.width(), h = rgb.height();
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return false;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<GifByteType> indices(n);
  std::vector<GifColorType> colours;

  // The picture's own colours when they fit a GIF palette.
  std::unordered_map<QRgb, GifByteType> index;
  bool fits = true;
  for (int y = 0; y < h && fits; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb c = line[x] & 0xFFFFFFu;
      auto it = index.find(c);
      if (it == index.end()) {
        if (index.size() == 256) {
          fits = false;
          break;
        }
        it = index.emplace(c, static_cast<GifByteType>(index.size())).first;
        colours.push_back({static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                           static_cast<GifByteType>(qBlue(c))});
      }
      indices[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          it->second;
    }
  }
  if (!fits) {
    std::vector<GifByteType> r(n), g(n), b(n);
    for (int y = 0; y < h; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        const size_t k = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
        r[k] = static_cast<GifByteType>(qRed(line[x]));
        g[k] = static_cast<GifByteType>(qGreen(line[x]));
        b[k] = static_cast<GifByteType>(qBlue(line[x]));
      }
    }
    int size = 256;
    colours.assign(256, GifColorType{0, 0, 0});
    if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &size, r.data(),
                          g.data(), b.data(), indices.data(), colours.data()) != GIF_OK)
      return false;
    colours.resize(static_cast<size_t>(size));
  }
  const int mapSize = MapSize(colours.size());
  colours.resize(static_cast<size_t>(mapSize), GifColorType{0, 0, 0});

  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, AppendGifBytes, &error);
  if (!gif) return false;
  ColorMapObject* map = GifMakeMapObject(mapSize, colours.data());
  bool ok = map && EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < h; ++y)
    ok = EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * static_cast<size_t>(w), w) ==
         GIF_OK;
  if (map) GifFreeMapObject(map);
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok;
}

}  // namespace platform
