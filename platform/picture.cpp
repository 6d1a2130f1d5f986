/*
 * Saves pictures as image files, choosing the format from the file name's extension. The
 * constructor builds the table of encoders and a map from patterns such as "*.PNG" to positions in
 * it; PictureToFile looks the extension up there, encodes the picture into memory and then commits
 * the bytes to the file. Qt encodes the formats it can write, while GIF goes through giflib, for
 * which EncodeGif first reduces the picture to a palette of at most 256 colours. Apart from an
 * unknown extension, failures of PictureToFile are reported through the Error callback as GDI+
 * status codes.
 */
#include "platform/picture.h"
#include "platform/runtime.h"

#include <gif_lib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <utility>
#include <vector>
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
  // giflib takes the returned count as the number of bytes written, so n must come back unchanged
  // for the encoding to go on.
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
  // Five colours give 8. The smallest map has two entries, so a picture of one colour gets 2.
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
    // A format Qt has no writer for is left out, so its extension is later unknown. GIF has no Qt
    // name and is always kept.
    if (e.qtFormat && !writable.contains(QByteArray(e.qtFormat))) continue;
    // The two vectors grow together, because one index from keys_ must address the same encoder in
    // both.
    encoders_.push_back(e.codec);
    patterns_.emplace_back(e.patterns);
  }
  keys_.clear();
  // Goes from the last encoder to the first, so that if two listed the same pattern the earlier
  // one would overwrite the entry and win.
  for (int32_t i = static_cast<int32_t>(encoders_.size()) - 1; i >= 0; --i)
    AddEncoderKeys(patterns_[static_cast<size_t>(i)], ';', i);
}

void cGdiPlus::AddEncoderKeys(const std::string& list, char separator, int32_t index) {
  size_t start = 0;
  for (size_t at = list.find(separator); at != std::string::npos;
       at = list.find(separator, start)) {
    // Keys are stored in upper case, and GetEncoderIndex converts its pattern the same way, so
    // "*.png" finds "*.PNG".
    keys_[rt::UCase(list.substr(start, at - start))] = index;
    start = at + 1;
  }
  // The part after the last separator has none to end it, so it is added here; a list ending in a
  // separator leaves it empty and adds no key.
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
  // A dot followed by a separator belongs to a folder: "a.b/c" has no extension, while "a.b/c.gif"
  // has "gif".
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
  // Status 1 is the first text and 20 the last, so the bound must follow the table's length; 0 and
  // anything outside give the unknown text.
  if (status >= 1 && status <= 20) return kTexts[status - 1];
  return "Unknown GDI+ Error";
}

// Always returns false, so that a caller can report and leave in one statement; the callback may
// be unset.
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
  // No encoder for the extension: this returns without calling Error, unlike the failures below.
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
      // Indexed by the codec's numeric value, so the order has to match the Codec enumeration; the
      // null holds the place of GIF, which took the other branch.
      static constexpr const char* kFormats[] = {"bmp", "jpeg", nullptr, "tiff", "png"};
      QImageWriter writer(&buffer, kFormats[static_cast<int>(codec)]);
      if (codec == Codec::Jpeg) writer.setQuality(quality);
      encoded = writer.write(picture);
      bytes.assign(data.constData(), static_cast<size_t>(data.size()));
    }
  }
  if (!encoded) return Fail(kWin32Error);
  int err = 0;
  // The errno of the failed commit is translated into the status that callers of this class know.
  if (!rt::CommitFile(fileName, bytes, nullptr, &err)) return Fail(OpenFailureStatus(err));
  return true;
}

bool WriteGif(const QImage& picture, const std::string& fileName) {
  std::string bytes;
  // The commit is reached only when encoding succeeded, so a failed encoding does not touch the
  // file.
  return EncodeGif(picture, bytes) && rt::CommitFile(fileName, bytes);
}

const std::array<QRgb, 16> kStandardColours = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
};

namespace {

// A GIF's palette for the picture, at most 256 colours: all of them when it
// has no more. Else the standard colours it holds (its backgrounds, text,
// grids and traces are drawn in them), then the colours a thousandth or more
// of the picture shows, each kept exact; the room left takes a palette that
// giflib quantises from the pixels of every other colour (anti-aliasing,
// gradients).
std::vector<QRgb> GifPalette(const QImage& rgb) {
  std::unordered_map<QRgb, size_t> uses;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    // The top byte carries no colour in a 32-bit RGB picture, so it is set to opaque; otherwise
    // one colour could be counted as several.
    for (int x = 0; x < rgb.width(); ++x) ++uses[line[x] | 0xFF000000u];
  }
  std::vector<QRgb> palette;
  palette.reserve(256);
  if (uses.size() <= 256) {
    for (const auto& [c, n] : uses) palette.push_back(c);
    std::sort(palette.begin(), palette.end());  // one picture, one file
    return palette;
  }
  // Erasing does two things: its result tells whether the picture holds the colour, and the colour
  // cannot be added again from the remaining ones.
  for (const QRgb standard : kStandardColours)
    if (uses.erase(standard | 0xFF000000u)) palette.push_back(standard | 0xFF000000u);
  std::vector<std::pair<size_t, QRgb>> rest;
  rest.reserve(uses.size());
  for (const auto& [c, n] : uses) rest.emplace_back(n, c);
  // The most used first; equal counts by colour.
  std::sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  const size_t pixels = static_cast<size_t>(rgb.width()) * static_cast<size_t>(rgb.height());
  size_t k = 0;
  // The test is in whole numbers: 640 by 480 is 307200 pixels, so a colour shown 308 times is kept
  // (308000) and one shown 307 times is not (307000). The list is sorted by use, so the first
  // colour that falls short ends the loop.
  for (; k < rest.size() && palette.size() < 256 && rest[k].first * 1000 >= pixels; ++k)
    palette.push_back(rest[k].second);
  if (k == rest.size() || palette.size() == 256) return palette;

  // The others' pixels, quantised into the room left.
  std::vector<GifByteType> r, g, b;
  // Each colour is repeated as often as the picture shows it, so that the quantiser weighs it by
  // its area.
  for (size_t j = k; j < rest.size(); ++j)
    for (size_t count = 0; count < rest[j].first; ++count) {
      r.push_back(static_cast<GifByteType>(qRed(rest[j].second)));
      g.push_back(static_cast<GifByteType>(qGreen(rest[j].second)));
      b.push_back(static_cast<GifByteType>(qBlue(rest[j].second)));
    }
  // Passed in as the number of free places and changed by giflib to the number of colours it made,
  // which can be smaller.
  int size = static_cast<int>(256 - palette.size());
  std::vector<GifColorType> quantised(256, GifColorType{0, 0, 0});
  std::vector<GifByteType> unused(r.size());
  if (GifQuantizeBuffer(static_cast<unsigned>(r.size()), 1, &size, r.data(), g.data(), b.data(),
                        unused.data(), quantised.data()) != GIF_OK)
    return palette;  // the nearest of the kept colours then
  for (int j = 0; j < size && palette.size() < 256; ++j) {
    const QRgb c = qRgb(quantised[static_cast<size_t>(j)].Red,
                        quantised[static_cast<size_t>(j)].Green,
                        quantised[static_cast<size_t>(j)].Blue);
    // A colour already kept is skipped, since a second entry of the same colour would waste a
    // place.
    if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
  }
  return palette;
}

}  // namespace

bool EncodeGif(const QImage& picture, std::string& bytes) {
  bytes.clear();
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  const int w = rgb.width(), h = rgb.height();
  // GIF stores width and height in 16 bits, hence 65535. A null picture has no width and is
  // refused here too.
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return false;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<GifByteType> indices(n);
  const std::vector<QRgb> palette = GifPalette(rgb);

  // A colour the palette holds keeps its own entry; any other takes the
  // nearest entry (squared RGB distance), looked up once per colour.
  std::unordered_map<QRgb, GifByteType> index;
  // The position in the palette is the pixel value written to the file, and it fits a byte because
  // the palette has at most 256 entries.
  for (size_t k = 0; k < palette.size(); ++k) index.emplace(palette[k], static_cast<GifByteType>(k));
  auto nearest = [&](QRgb c) {
    size_t best = 0;
    int bestDistance = INT_MAX;
    for (size_t k = 0; k < palette.size(); ++k) {
      const int dr = qRed(c) - qRed(palette[k]), dg = qGreen(c) - qGreen(palette[k]),
                db = qBlue(c) - qBlue(palette[k]);
      const int d = dr * dr + dg * dg + db * db;
      // Strictly smaller, so of two equally near entries the earlier one wins and the result does
      // not vary between runs.
      if (d < bestDistance) {
        bestDistance = d;
        best = k;
      }
    }
    return static_cast<GifByteType>(best);
  };
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb c = line[x] | 0xFF000000u;
      auto it = index.find(c);
      // The answer is stored under the colour, so the palette is searched once for it however many
      // pixels share it.
      if (it == index.end()) it = index.emplace(c, nearest(c)).first;
      indices[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          it->second;
    }
  }
  std::vector<GifColorType> colours;
  colours.reserve(palette.size());
  for (const QRgb c : palette)
    colours.push_back({static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                       static_cast<GifByteType>(qBlue(c))});
  const int mapSize = MapSize(colours.size());
  // The filler entries are black and no pixel refers to them: 5 colours become 8 entries, the last
  // three unused.
  colours.resize(static_cast<size_t>(mapSize), GifColorType{0, 0, 0});

  int error = 0;
  // The address of bytes becomes giflib's UserData, through which AppendGifBytes adds the output,
  // so bytes must stay alive until the file is closed.
  GifFileType* gif = EGifOpen(&bytes, AppendGifBytes, &error);
  if (!gif) return false;
  ColorMapObject* map = GifMakeMapObject(mapSize, colours.data());
  // The screen description has to precede the image description, and that the rows. The first
  // failure clears ok and skips what is left, but the clean-up below still runs.
  bool ok = map && EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < h; ++y)
    ok = EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * static_cast<size_t>(w), w) ==
         GIF_OK;
  if (map) GifFreeMapObject(map);
  // Closing writes the end of the GIF and frees giflib's structure, so it is done after a failure
  // as well, and its own failure makes the result false.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok;
}

}  // namespace platform
