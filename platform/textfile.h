#pragma once
// Text files in the BASIC runtime's sequential-file conventions: Windows-1252
// bytes, CR LF line ends, Write #/Print # items out and Input #/Line Input #
// items in. Text passed in and returned is UTF-8.
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace rt {

// Builds a file's bytes in memory, then commits them in one step, so that a
// failed write never leaves half a file behind.
//
//   w.Write("Kit A").Write(0.5).Write(true).WriteLine();  // "Kit A",.5,#TRUE#
//   w.Print(1.5).Zone().Print("dB").EndLine();            // " 1.5 " then col 15
class TextWriter {
 public:
  static constexpr int kZoneWidth = 14;  // print zones start at columns 1, 15, 29, ...

  // --- Write # items: comma separated, strings quoted, numbers as CStr
  // (".5", "1E-05"; a Single with the one or two digits more it may need to
  // read back to itself), Booleans as #TRUE#/#FALSE#.
  TextWriter& Write(std::string_view text);
  TextWriter& Write(const char* text) { return Write(std::string_view(text)); }
  TextWriter& Write(double x);
  TextWriter& Write(float x);
  TextWriter& Write(bool b);
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) TextWriter& Write(T x) {
    return WriteItem(CStrInteger(static_cast<long long>(x)));
  }
  // Ends the record (CR LF).
  TextWriter& WriteLine();
  // One whole record: WriteLine("Kit A", 0.5) writes "Kit A",.5 and CR LF.
  template <typename... T>
  TextWriter& WriteLine(const T&... items) {
    (Write(items), ...);
    return WriteLine();
  }

  // --- Print # items: joined directly (";"), numbers as Str and one blank
  // (" 5 ", "-.5 "), strings as they are, Booleans as True/False.
  TextWriter& Print(std::string_view text);
  TextWriter& Print(const char* text) { return Print(std::string_view(text)); }
  TextWriter& Print(double x);
  TextWriter& Print(float x);
  TextWriter& Print(bool b);
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) TextWriter& Print(T x) {
    return Print(std::string_view(StrInteger(static_cast<long long>(x)) + ' '));
  }
  // From here on, Print # numbers (Double, Single) carry as many digits as
  // reading them back to the same value needs (rt::StrRoundTrip).
  TextWriter& SetRoundTrip(bool on) {
    roundTrip_ = on;
    return *this;
  }
  // "," between items: blanks up to the next print zone. At least one blank
  // is written, so a field that fills its zone stays apart from the next.
  TextWriter& Zone();
  // Tab(n): blanks up to column n (from 1); past it already, a new line first.
  TextWriter& Tab(int column);
  // Spc(n): n blanks.
  TextWriter& Spc(int count);
  // Ends the line (CR LF).
  TextWriter& EndLine();
  // Print # text: the text and CR LF.
  TextWriter& LinePrint(std::string_view text);

  // The column (from 1) that the next character goes to.
  int Column() const { return column_; }
  // The file's bytes so far (Windows-1252).
  const std::string& Bytes() const { return bytes_; }
  // Bytes another writer made (Windows-1252 already), as they are.
  TextWriter& PrintBytes(std::string_view cp1252Bytes);
  // The first text written that Windows-1252 cannot hold (a title typed in
  // Cyrillic, say), which the bytes carry as '?'; empty when every text fits.
  const std::string& Unencodable() const { return unencodable_; }

  // Writes the bytes to a temporary file in the target's folder, flushes it
  // to disk and renames it over `path`. On failure the temporary file is
  // removed, an existing file at `path` is left as it was, and false is
  // returned with a message naming the file in *error. A writer holding a
  // text Windows-1252 cannot hold writes nothing: the file would keep '?'
  // for it without a word.
  bool Commit(const std::filesystem::path& path, std::string* error = nullptr) const;
  // Appends the bytes to `path` (created when missing), for log files.
  bool AppendTo(const std::filesystem::path& path, std::string* error = nullptr) const;

 private:
  TextWriter& WriteItem(std::string_view cp1252Text);
  void Append(std::string_view cp1252Text);

  void NoteUnencodable(std::string_view utf8);

  std::string bytes_;
  std::string unencodable_;
  int column_ = 1;
  int recordItems_ = 0;
  bool roundTrip_ = false;
};

// One item read by InputItem.
struct InputField {
  std::string text;     // UTF-8, quotes removed
  bool quoted = false;  // it was written in double quotes
};

// Writes `bytes` to a temporary file in the target's folder, flushes it to
// disk and renames it over `path`: the commit of every writer (TextWriter,
// picture saving). On failure the temporary file is removed, an existing file
// at `path` is left as it was, and false is returned with a message naming
// the file in *error and the errno in *errorNumber.
// durable = false leaves out the flush to disk, for files a later start
// repairs anyway (the shipped files: a power cut may leave one empty, never
// half of another).
bool CommitFile(const std::filesystem::path& path, std::string_view bytes,
                std::string* error = nullptr, int* errorNumber = nullptr, bool durable = true);

// The bound of a text file whose format gives no tighter one: far above the
// largest the program writes (a calibration file of 10001 points is a few
// MB), far below what would exhaust memory.
inline constexpr size_t kMaxTextFileBytes = size_t{64} << 20;

// The bytes of a regular file of at most maxBytes. A device, a FIFO or a
// directory is refused before anything is read from it (/dev/zero has no
// end, a FIFO may never answer): error 75, as for a file longer than the
// bound or one that cannot be read; 53 when it does not exist.
std::string ReadRegularFile(const std::filesystem::path& path, size_t maxBytes);

// The one open of a file the program names itself (in the data folder and
// beside it): ::open with `flags` (O_CLOEXEC added), never waiting. A FIFO,
// socket, device or folder at the name is refused before it is opened, and
// again by the descriptor's own kind, so no open blocks on a FIFO without a
// writer or reader. Returns the descriptor, or -1 with *error naming the
// file and why (*errorNumber: errno, ENOENT for a missing file).
int OpenRegularFile(const std::filesystem::path& path, int flags, std::string* error,
                    int* errorNumber = nullptr, unsigned mode = 0666);

// Reads a Windows-1252 text file with CR LF, LF or lone CR line ends. Read
// errors raise rt::Error naming the file and line: 62 (input past end of
// file), 13 (an item that does not convert), 6 (a number out of range).
class TextReader {
 public:
  // The contents of a file, named `name` in messages.
  TextReader(std::string_view cp1252Bytes, std::string name);
  // Reads the whole file (ReadRegularFile); error 53 when it does not exist,
  // 75 when it cannot be read, is no regular file or is longer than maxBytes.
  static TextReader Open(const std::filesystem::path& path, size_t maxBytes = kMaxTextFileBytes);

  // Line Input #: the rest of the current line.
  std::string LineInput();
  // Input # item: leading blanks skipped; a quoted item runs to its closing
  // quote (commas inside kept), anything after it up to the separator is
  // dropped; a plain item ends at a comma or the line end, trailing blanks
  // trimmed. The separator is consumed.
  InputField InputItem();
  std::string InputString() { return InputItem().text; }
  // Numbers: line ends before the item are skipped, and a plain item also
  // ends at a blank (" 1.5  2.5 " holds two numbers). The item must be a
  // number as a whole ("-.5", "1E-05", "&H10").
  double InputDouble();
  int16_t InputInt();   // to Integer, halves to even
  int32_t InputLong();  // to Long, halves to even
  // "True"/"False" (any case, quoted or not), #TRUE#/#FALSE#, or a number.
  bool InputBool();

  bool Eof() const { return pos_ >= text_.size(); }
  // The line (from 1) that the next read starts on.
  int Line() const { return line_; }
  // The line the last item read stood on (after any line ends before it).
  int ItemLine() const { return itemLine_; }
  const std::string& Name() const { return name_; }

 private:
  [[noreturn]] void Fail(int number, int line, std::string_view item) const;
  void SkipBlanks();
  void ConsumeSeparator();
  std::string ReadNumberToken(int* line);

  std::string text_;  // UTF-8 with '\n' line ends
  std::string name_;
  size_t pos_ = 0;
  int line_ = 1;
  int itemLine_ = 1;
};

// Removes the temporary files Commit left behind in `folder` when a save
// was killed mid-way: names "." + target + ".tmp" + pid + "-" + n whose
// process is gone (a running writer's file is kept). Only those of `target`
// when it is given. Returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& folder, std::string_view target = {});
// The file name a commit's temporary carries for `target` (a file name):
// target itself, or a shortened one where the temporary's name would pass
// the 255 bytes a name may hold.
std::string TemporaryStem(std::string_view target);

}  // namespace rt
