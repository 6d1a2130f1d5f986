#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/rterror.h"

namespace rt {
namespace fs = std::filesystem;

namespace {

std::string FileError(std::string_view what, const fs::path& path, int err) {
  std::string msg(what);
  msg += " \"";
  msg += path.string();
  msg += "\": ";
  msg += std::strerror(err);
  return msg;
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void SetError(std::string* error, std::string msg) {
  if (error) *error = std::move(msg);
}

}  // namespace

// --- TextWriter -------------------------------------------------------------

void TextWriter::Append(std::string_view cp1252Text) {
  bytes_.append(cp1252Text);
  column_ += static_cast<int>(cp1252Text.size());
}

TextWriter& TextWriter::WriteItem(std::string_view cp1252Text) {
  if (recordItems_ > 0) Append(",");
  Append(cp1252Text);
  ++recordItems_;
  return *this;
}

void TextWriter::NoteUnencodable(std::string_view utf8) {
  if (unencodable_.empty() && !FitsCp1252(utf8)) unencodable_ = Utf8Repaired(Utf8Prefix(utf8, 80));
}

TextWriter& TextWriter::PrintBytes(std::string_view cp1252Bytes) {
  Append(cp1252Bytes);
  return *this;
}

TextWriter& TextWriter::Write(std::string_view text) {
  NoteUnencodable(text);
  std::string item = "\"";
  item += ToCp1252(text);
  item += '"';
  return WriteItem(item);
}

TextWriter& TextWriter::Write(double x) { return WriteItem(CStr(x)); }
// A Single's 7 digits do not bring every Single back (a permittivity typed
// to more digits); the one or two more it needs then are written, so a file
// read back holds the values saved. The largest Single's shortest text
// (3.4028235E+38) lies above it, beyond what a reader takes as a Single: it
// is written to the digits of its exact value instead.
TextWriter& TextWriter::Write(float x) {
  std::string s = StrRoundTrip(x);
  if (const std::optional<double> v = ParseNumber(s.substr(s[0] == ' ' ? 1 : 0));
      !v || std::fabs(*v) > std::numeric_limits<float>::max())
    s = StrRoundTrip(static_cast<double>(x));
  if (!s.empty() && s[0] == ' ') s.erase(0, 1);
  return WriteItem(s);
}
TextWriter& TextWriter::Write(bool b) { return WriteItem(b ? "#TRUE#" : "#FALSE#"); }

TextWriter& TextWriter::WriteLine() { return EndLine(); }

TextWriter& TextWriter::Print(std::string_view text) {
  NoteUnencodable(text);
  Append(ToCp1252(text));
  return *this;
}

TextWriter& TextWriter::Print(double x) {
  Append(roundTrip_ ? StrRoundTrip(x) : Str(x));
  Append(" ");
  return *this;
}

TextWriter& TextWriter::Print(float x) {
  Append(roundTrip_ ? StrRoundTrip(x) : Str(x));
  Append(" ");
  return *this;
}

TextWriter& TextWriter::Print(bool b) { return Print(BoolText(b)); }

TextWriter& TextWriter::Zone() {
  int next = ((column_ - 1) / kZoneWidth + 1) * kZoneWidth + 1;
  Append(std::string(static_cast<size_t>(next - column_), ' '));
  return *this;
}

TextWriter& TextWriter::Tab(int column) {
  if (column < 1) column = 1;
  if (column_ > column) EndLine();
  Append(std::string(static_cast<size_t>(column - column_), ' '));
  return *this;
}

TextWriter& TextWriter::Spc(int count) {
  if (count > 0) Append(std::string(static_cast<size_t>(count), ' '));
  return *this;
}

TextWriter& TextWriter::EndLine() {
  bytes_ += "\r\n";
  column_ = 1;
  recordItems_ = 0;
  return *this;
}

TextWriter& TextWriter::LinePrint(std::string_view text) { return Print(text).EndLine(); }

// The target's name as its temporary file carries it: the whole name, or,
// where "." + name + ".tmp" + pid + "-" + n would pass the 255 bytes a file
// name may hold, its start (cut at a character) and a digest of the rest, so
// that every name a file can have can be saved through a temporary.
std::string TemporaryStem(std::string_view target) {
  constexpr size_t kNameMax = 255;
  constexpr size_t kTail = 4 + 10 + 1 + 10;  // ".tmp", the pid, "-", the counter
  if (1 + target.size() + kTail <= kNameMax) return std::string(target);
  uint64_t h = 1469598103934665603ull;
  for (const char c : target) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char digest[18];
  std::snprintf(digest, sizeof digest, "~%016llx", static_cast<unsigned long long>(h));
  size_t keep = kNameMax - 1 - kTail - 17;
  // Not inside a UTF-8 character: continuation bytes are 10xxxxxx.
  while (keep > 0 && (static_cast<unsigned char>(target[keep]) & 0xC0) == 0x80) --keep;
  return std::string(target.substr(0, keep)) + digest;
}

namespace {

// "." + target + ".tmp" + pid + "-" + n: the pid, or 0 for any other name.
pid_t TemporaryOwner(std::string_view name, std::string_view target) {
  if (name.size() < 2 || name[0] != '.') return 0;
  const size_t tmp = name.rfind(".tmp");
  if (tmp == std::string_view::npos || tmp <= 1) return 0;
  if (!target.empty() && name.substr(1, tmp - 1) != TemporaryStem(target)) return 0;
  const std::string_view tail = name.substr(tmp + 4);
  const size_t dash = tail.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == tail.size()) return 0;
  auto digits = [](std::string_view t) {
    return t.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(tail.substr(0, dash)) || !digits(tail.substr(dash + 1)) || dash > 9) return 0;
  return static_cast<pid_t>(std::stol(std::string(tail.substr(0, dash))));
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

int RemoveStaleTemporaries(const fs::path& folder, std::string_view target) {
  std::error_code ec;
  int removed = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const pid_t owner = TemporaryOwner(name, target);
    if (owner <= 0 || !ProcessGone(owner)) continue;
    std::error_code rm;
    if (it->is_regular_file(rm) && fs::remove(it->path(), rm)) ++removed;
  }
  return removed;
}

bool TextWriter::Commit(const fs::path& path, std::string* error) const {
  if (!unencodable_.empty()) {
    if (error)
      *error = "\"" + path.string() + "\" not written: \"" + unencodable_ +
               "\" holds characters that Windows-1252, the code of the file, does not have";
    return false;
  }
  return CommitFile(path, bytes_, error);
}

bool CommitFile(const fs::path& path, std::string_view bytes, std::string* error,
                int* errorNumber, bool durable) {
  static std::atomic<unsigned> counter{0};
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // What a save killed mid-way left of this file.
  RemoveStaleTemporaries(folder, path.filename().string());
  std::string base = ".";
  base += TemporaryStem(path.filename().string());
  base += ".tmp";
  base += std::to_string(::getpid());

  // A fresh name in the target's folder, so the rename stays on one file
  // system and is atomic.
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder / (base + "-" + std::to_string(counter.fetch_add(1)));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (errorNumber) *errorNumber = errno;
    SetError(error, FileError("Cannot create a temporary file for", path, errno));
    return false;
  }

  auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    if (errorNumber) *errorNumber = err;
    SetError(error, FileError("Cannot write", path, err));
    return false;
  };
  if (!WriteAll(fd, bytes)) return fail(errno);
  if (durable && ::fsync(fd) != 0) return fail(errno);
  int rc = ::close(fd);
  fd = -1;
  if (rc != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);

  // Make the rename itself durable; the data are already safe, so a folder
  // that refuses this is no failure.
  int dirFd = durable ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool TextWriter::AppendTo(const fs::path& path, std::string* error) const {
  int fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_APPEND, error);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes_);
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) SetError(error, FileError("Cannot write", path, err));
  return ok;
}

// --- TextReader -------------------------------------------------------------

TextReader::TextReader(std::string_view cp1252Bytes, std::string name) : name_(std::move(name)) {
  // An editor's UTF-8 byte order mark is no text of the file: read as
  // Windows-1252 it would become "ï»¿" before the first item.
  if (cp1252Bytes.starts_with("\xEF\xBB\xBF")) cp1252Bytes.remove_prefix(3);
  std::string utf8 = FromCp1252(cp1252Bytes);
  text_.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    char c = utf8[i];
    if (c == '\r') {
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
      c = '\n';
    }
    text_ += c;
  }
}

namespace {
std::string NotRegularFileText(const fs::path& path, mode_t mode) {
  const char* kind = S_ISFIFO(mode)  ? "a FIFO"
                     : S_ISSOCK(mode) ? "a socket"
                     : S_ISDIR(mode)  ? "a folder"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                      : "no file";
  return "Not a regular file \"" + path.string() + "\": " + kind;
}
}  // namespace

int OpenRegularFile(const fs::path& path, int flags, std::string* error, int* errorNumber,
                    unsigned mode) {
  auto fail = [&](int err, std::string why) {
    if (errorNumber) *errorNumber = err;
    SetError(error, why);
    return -1;
  };
  // A device, a FIFO or a folder has no end a reader could stop at, and the
  // open of a FIFO waits for its other end: refused before it is opened.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return fail(EINVAL, NotRegularFileText(path, st.st_mode));
  // Non-blocking all the same, for an entry that changes between the two.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                        static_cast<mode_t>(mode));
  if (fd < 0) {
    const int err = errno;
    struct stat now {};
    // A FIFO opened for writing without a reader, or a folder for writing.
    if ((err == ENXIO || err == EISDIR) && ::stat(path.c_str(), &now) == 0 && !S_ISREG(now.st_mode))
      return fail(EINVAL, NotRegularFileText(path, now.st_mode));
    return fail(err, FileError(err == ENOENT ? "File not found" : "Cannot open", path, err));
  }
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(err, FileError("Cannot read", path, err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(EINVAL, NotRegularFileText(path, st.st_mode));
  }
  // A regular file's reads and writes never wait; the flag goes all the same.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string ReadRegularFile(const fs::path& path, size_t maxBytes) {
  std::string why;
  int err = 0;
  const int fd = OpenRegularFile(path, O_RDONLY, &why, &err);
  if (fd < 0) Raise(err == ENOENT ? ErrFileNotFound : ErrPathAccess, path.string(), why);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) Raise(ErrPathAccess, path.string(), FileError("Cannot read", path, errno));
  const auto tooLong = [&] {
    Raise(ErrPathAccess, path.string(),
          "Longer than " + std::to_string(maxBytes) + " bytes \"" + path.string() + "\"");
  };
  if (static_cast<uint64_t>(st.st_size) > maxBytes) tooLong();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      Raise(ErrPathAccess, path.string(), FileError("Cannot read", path, errno));
    }
    if (n == 0) break;
    // A file that grows while it is read stops at the bound all the same.
    if (bytes.size() + static_cast<size_t>(n) > maxBytes) tooLong();
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

TextReader TextReader::Open(const fs::path& path, size_t maxBytes) {
  return TextReader(ReadRegularFile(path, maxBytes), path.string());
}

void TextReader::Fail(int number, int line, std::string_view item) const {
  std::string msg = ErrorText(number);
  msg += " (";
  msg += name_;
  msg += ", line ";
  msg += std::to_string(line);
  if (!item.empty()) {
    msg += ": \"";
    msg += Excerpt(item);
    msg += '"';
  }
  msg += ')';
  Raise(number, name_, msg);
}

void TextReader::SkipBlanks() {
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
}

void TextReader::ConsumeSeparator() {
  SkipBlanks();
  if (pos_ >= text_.size()) return;
  if (text_[pos_] == ',') {
    ++pos_;
  } else if (text_[pos_] == '\n') {
    ++pos_;
    ++line_;
  }
}

std::string TextReader::LineInput() {
  if (Eof()) Fail(ErrPastEnd, line_, {});
  size_t nl = text_.find('\n', pos_);
  std::string line;
  if (nl == std::string::npos) {
    line = text_.substr(pos_);
    pos_ = text_.size();
  } else {
    line = text_.substr(pos_, nl - pos_);
    pos_ = nl + 1;
    ++line_;
  }
  return line;
}

InputField TextReader::InputItem() {
  if (Eof()) Fail(ErrPastEnd, line_, {});
  InputField field;
  SkipBlanks();
  itemLine_ = line_;
  if (pos_ < text_.size() && text_[pos_] == '"') {
    field.quoted = true;
    size_t close = text_.find_first_of("\"\n", pos_ + 1);
    if (close == std::string::npos) close = text_.size();
    field.text = text_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      // Whatever stands between the closing quote and the separator is not
      // part of the item.
      size_t sep = text_.find_first_of(",\n", pos_ + 1);
      pos_ = sep == std::string::npos ? text_.size() : sep;
    }
  } else {
    size_t end = text_.find_first_of(",\n", pos_);
    if (end == std::string::npos) end = text_.size();
    size_t last = end;
    while (last > pos_ && (text_[last - 1] == ' ' || text_[last - 1] == '\t')) --last;
    field.text = text_.substr(pos_, last - pos_);
    pos_ = end;
  }
  ConsumeSeparator();
  return field;
}

std::string TextReader::ReadNumberToken(int* line) {
  while (pos_ < text_.size() &&
         (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n')) {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }
  if (Eof()) Fail(ErrPastEnd, line_, {});
  *line = itemLine_ = line_;
  if (text_[pos_] == '"') return InputItem().text;
  size_t end = text_.find_first_of(", \t\n", pos_);
  if (end == std::string::npos) end = text_.size();
  std::string token = text_.substr(pos_, end - pos_);
  pos_ = end;
  ConsumeSeparator();
  return token;
}

double TextReader::InputDouble() {
  int line = line_;
  std::string token = ReadNumberToken(&line);
  std::optional<double> v;
  try {
    v = ParseNumber(token);
  } catch (const Error& e) {
    Fail(e.Number(), line, token);
  }
  if (!v) Fail(ErrTypeMismatch, line, token);
  return *v;
}

int16_t TextReader::InputInt() {
  int line = line_;
  std::string token = ReadNumberToken(&line);
  std::optional<double> v;
  try {
    v = ParseNumber(token);
    if (v) return CInt(*v);
  } catch (const Error& e) {
    Fail(e.Number(), line, token);
  }
  Fail(ErrTypeMismatch, line, token);
}

int32_t TextReader::InputLong() {
  int line = line_;
  std::string token = ReadNumberToken(&line);
  std::optional<double> v;
  try {
    v = ParseNumber(token);
    if (v) return CLng(*v);
  } catch (const Error& e) {
    Fail(e.Number(), line, token);
  }
  Fail(ErrTypeMismatch, line, token);
}

bool TextReader::InputBool() {
  int line = line_;
  InputField field = InputItem();
  try {
    return CBool(field.text);
  } catch (const Error&) {
    Fail(ErrTypeMismatch, line, field.text);
  }
}

}  // namespace rt
