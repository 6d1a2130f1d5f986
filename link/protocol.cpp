/*
 * Builds each command as a byte string and, from the same command table, tells how long a command
 * is and how many bytes answer it. Builders start from a head and append arguments through the
 * small helpers, high byte first, and they keep no state and send nothing. Find looks up the table
 * row, and CommandLength and ReplyLength work from that row. A change to a command's layout
 * therefore has to be made in its builder and its row together.
 */
#include "link/protocol.h"

#include "platform/rterror.h"
#include "rfmath/bytepack.h"

namespace protocol {

namespace {

// Raises before the cast, so 256 is an overflow error and never goes out as 0.
char Byte(int32_t v) {
  if (v < 0 || v > 255) rt::Raise(rt::ErrOverflow);
  return static_cast<char>(v);
}

void Append16(ByteString& s, int32_t v) {
  uint8_t hi, lo;
  SplitTo2Bytes(v, hi, lo);
  s.push_back(static_cast<char>(hi));
  s.push_back(static_cast<char>(lo));
}

void Append24(ByteString& s, int32_t v) {
  uint8_t b1, b2, b3;
  SplitTo3Bytes(v, b1, b2, b3);
  s.push_back(static_cast<char>(b1));
  s.push_back(static_cast<char>(b2));
  s.push_back(static_cast<char>(b3));
}

// The splitter takes a double, which holds every 32-bit integer exactly, so no bits are lost on
// the way.
void Append32(ByteString& s, int32_t v) {
  uint8_t b1, b2, b3, b4;
  SplitDoubleTo4Bytes(v, b1, b2, b3, b4);
  for (uint8_t b : {b1, b2, b3, b4}) s.push_back(static_cast<char>(b));
}

ByteString WithByte(std::string_view head, int32_t v) {
  ByteString s(head);
  s.push_back(Byte(v));
  return s;
}

}  // namespace

// A lone "Y" gives nullptr just as an unknown letter does; callers that receive bytes piecemeal
// must tell the two apart themselves. The pointer refers to the constant table and stays valid.
const CommandSpec* Find(std::string_view bytes) {
  if (bytes.empty()) return nullptr;
  const size_t headSize = bytes[0] == 'Y' ? 2 : 1;
  if (bytes.size() < headSize) return nullptr;
  const std::string_view head = bytes.substr(0, headSize);
  for (const auto& c : kCommands)
    if (c.head == head) return &c;
  return nullptr;
}

int32_t CommandLength(std::string_view bytes) {
  // Tested ahead of Find, whose nullptr for a lone "Y" would otherwise turn "wait for more" into
  // -1, unknown.
  if (bytes.empty() || (bytes[0] == 'Y' && bytes.size() < 2)) return 0;
  const CommandSpec* c = Find(bytes);
  if (!c) return -1;
  const auto head = static_cast<int32_t>(c->head.size());
  if (c->argBytes >= 0) return head + c->argBytes;
  if (c->head == "YR") {
    // The set-up form begins with the word 4736848 and the high half of it
    // again; a phase hop's step word (at most 16384) never equals 0x4750.
    static constexpr char kSetupPrefix[] = {0x00, 0x48, 0x47, 0x50, 0x00, 0x48};
    // Eight bytes are the head and the six that decide. A phase hop is exactly that long, so
    // waiting for them never stalls on a complete command.
    if (bytes.size() < 8) return 0;
    // The length 6 is given explicitly because the prefix begins with a zero byte, at which a
    // plain C string would end.
    return bytes.substr(2, 6) == std::string_view(kSetupPrefix, 6) ? 10 : 8;
  }
  // "W": the byte after the head counts the bytes after the 3-byte address.
  if (bytes.size() < 2) return 0;
  // Head, length byte, address, then the counted bytes: two segments give a length byte of 15 and
  // 1 + 1 + 3 + 15 = 20. The unsigned cast keeps counts above 127 from turning negative where char
  // is signed.
  return head + 1 + 3 + static_cast<uint8_t>(bytes[1]);
}

int32_t ReplyLength(std::string_view command) {
  const CommandSpec* c = Find(command);
  if (!c) return 0;
  switch (c->reply) {
    case Reply::None:
    case Reply::PairAck: return 0;
    case Reply::Ack: return 1;
    case Reply::Bytes: return c->replyBytes;
    // "P" carries its count right after the one-letter head; with that byte still absent the
    // answer is 0.
    case Reply::Counted: return command.size() > 1 ? static_cast<uint8_t>(command[1]) : 0;
    case Reply::PointStream:
    case Reply::UntilXX: return -1;
  }
  return 0;
}

ByteString Probe() { return "Q"; }
ByteString Temperature() { return "t"; }
ByteString Version() { return "V"; }

ByteString EepromRead(int32_t count, int32_t address) {
  ByteString s = WithByte("P", count);
  Append16(s, address);
  return s;
}

ByteString TriggerMode(int32_t mode) { return WithByte("YT", mode); }
ByteString ManualTrigger() { return "D"; }
ByteString Bandwidth(int32_t ifbwIndex) { return WithByte("YW", ifbwIndex); }
ByteString ExtraSettling(int32_t value) { return WithByte("Yd", value); }

ByteString CwTime(int32_t mode, int32_t word) {
  ByteString s = WithByte("Y6", mode);
  Append16(s, word);
  return s;
}

ByteString LevelTableHead(int32_t mode) { return WithByte("N", mode); }

// Has no head of its own: it follows LevelTableHead once per sweep point, or PointLevelHead once,
// where 5 + 3 bytes complete the "YK" command.
ByteString LevelRecord(int32_t attenuatorCode, int32_t levelWord) {
  ByteString s(1, Byte(attenuatorCode));
  Append16(s, levelWord);
  return s;
}

ByteString PointLevelHead(int32_t pointIndex) {
  ByteString s = WithByte("YK", 1);
  Append16(s, pointIndex + 1);
  return s;
}

ByteString SweepCount(int32_t count) {
  ByteString s("YN");
  Append16(s, count);
  return s;
}

ByteString DirectionForward() { return "YL"; }
ByteString DirectionReverse() { return "YM"; }

// The fixed-size span guarantees that the length byte 60 matches the payload; the whole command is
// 1 + 1 + 3 + 60 = 65 bytes.
void PointRecord(int32_t wordAddress, std::span<const uint8_t, kPointPayloadBytes> payload,
                 ByteString& command) {
  command.clear();
  command.push_back('B');
  command.push_back(static_cast<char>(kPointPayloadBytes));
  Append24(command, wordAddress);
  command.append(reinterpret_cast<const char*>(payload.data()), payload.size());
}

ByteString SegmentTable(const std::vector<SegmentEntry>& entries) {
  // At 36 entries the length byte is 7 x 36 + 1 = 253; a 37th would need 260. The 1 counts the
  // entry count byte itself.
  if (entries.size() > static_cast<size_t>(kMaxSegments)) rt::Raise(rt::ErrOverflow);
  const auto k = static_cast<int32_t>(entries.size());
  ByteString s = WithByte("W", 7 * k + 1);
  Append24(s, 0);
  s.push_back(Byte(k));
  for (const auto& e : entries) {
    Append24(s, e.startAddress);
    Append16(s, e.points);
    s.push_back(Byte(e.modeA));
    s.push_back(Byte(e.modeB));
  }
  return s;
}

ByteString TableMode(int32_t b) { return WithByte("YA", b); }
ByteString TableFlag(int32_t b) { return WithByte("Y9", b); }

ByteString OutputPoint(int32_t wordAddress) {
  ByteString s("YI");
  Append24(s, wordAddress);
  return s;
}

// CommandLength recognises this command by the first six of these argument bytes, so a different
// set-up word needs a matching kSetupPrefix.
ByteString ReceiverSetup() {
  ByteString s("YR");
  Append32(s, kReceiverSetupWord);
  Append32(s, kReceiverSetupWord);
  return s;
}

ByteString CwReading() { return "YU"; }
ByteString OneDirectionSetup() { return "Ye"; }
ByteString TwoDirectionSetup() { return "YE"; }
ByteString SweepForward() { return "F"; }
ByteString SweepAll() { return "A"; }
ByteString Stop() { return "O"; }
ByteString Reset() { return "H"; }

namespace {
// The dwell code goes out as given; subtracting the command's fixed overhead from the dwell time
// is left to the caller.
ByteString TableStart(std::string_view head, int32_t wordAddress, int32_t points,
                      int32_t dwellCode) {
  ByteString s(head);
  Append24(s, wordAddress);
  Append16(s, points);
  Append16(s, dwellCode);
  return s;
}
}  // namespace

ByteString FrequencyTableStart(int32_t wordAddress, int32_t points, int32_t dwellCode) {
  return TableStart("YB", wordAddress, points, dwellCode);
}
ByteString SourceTableStart(int32_t wordAddress, int32_t points, int32_t dwellCode) {
  return TableStart("X", wordAddress, points, dwellCode);
}
ByteString PhaseLevelTableStart(int32_t wordAddress, int32_t points, int32_t dwellCode) {
  return TableStart("YD", wordAddress, points, dwellCode);
}

ByteString PhaseHop(int32_t firstWord, int32_t stepWord, int32_t dwellCode) {
  ByteString s("YR");
  Append16(s, firstWord);
  Append16(s, stepWord);
  Append16(s, dwellCode);
  return s;
}

ByteString Phase(int32_t word) {
  ByteString s("YQ");
  Append16(s, word);
  return s;
}

ByteString ExternalLoReading() { return "Yl"; }
ByteString CwBlockReading() { return "Yu"; }

void MemoryWrite(int32_t wordAddress, std::span<const uint8_t> data, ByteString& command) {
  // Checked before the buffer is cleared, so an oversized block leaves the previous command
  // intact. The data must not lie inside that buffer, which is overwritten from its start.
  if (data.size() > 255) rt::Raise(rt::ErrOverflow);
  command.clear();
  command.push_back('W');
  command.push_back(static_cast<char>(data.size()));
  Append24(command, wordAddress);
  command.append(reinterpret_cast<const char*>(data.data()), data.size());
}

ByteString MemoryWrite(int32_t wordAddress, std::span<const uint8_t> data) {
  ByteString s;
  MemoryWrite(wordAddress, data, s);
  return s;
}

}  // namespace protocol
