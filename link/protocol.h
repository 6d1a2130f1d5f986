#pragma once
// The analyser's command set: one builder per command, giving its bytes, and
// one table of what each command is answered with. Senders compose commands
// here. The instrument simulator parses the bytes with its own decoder, not
// this table, so a builder that drifts from the device's format fails the
// tests that run against the simulator.
//
// A command is one ASCII letter, or "Y" and a letter, then its argument bytes;
// nothing terminates it. Numbers go high byte first: 16-bit values as 2 bytes,
// word addresses as 3, 32-bit words as 4. A value that does not fit its bytes
// raises rt::ErrOverflow (platform/rterror.h); nothing is wrapped.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "link/link.h"

namespace protocol {

inline constexpr char kAck = '*';          // the acknowledge byte, 0x2A
inline constexpr int32_t kRecordBytes = 32;  // one point record: a1, a2, b1, b2, re then im
inline constexpr int32_t kBlockBytes = 128;  // one receiver block of a low-frequency point
inline constexpr int32_t kLowFreqRecordBytes = 4 * kBlockBytes;
inline constexpr int32_t kPointPayloadBytes = 60;  // "B": 14 words of 4 bytes, 2 of 2
inline constexpr int32_t kMaxSegments = 36;  // "W": 7k + 1 must fit its length byte
inline constexpr int32_t kReceiverSetupWord = 4736848;  // "YR" sends it twice
inline constexpr int32_t kCwTimeOffWord = 10938;        // "Y6" with m = 0
inline constexpr int32_t kCwOutputAddress = 130064;     // "YI" of the CW output: 0x01FC10

// What the host reads after a command.
enum class Reply {
  None,         // nothing
  Ack,          // "*", read with ReadAck
  Bytes,        // replyBytes bytes
  Counted,      // as many bytes as the first argument byte says ("P")
  PairAck,      // nothing itself; one "*" follows the "Y9" that comes next ("YA")
  PointStream,  // one record per point ("F"), two per point forward first ("A")
  UntilXX,      // pending bytes ending with "XX", read for at most 1000 ms ("O")
};

struct CommandSpec {
  std::string_view head;  // "Q", "YT", ...
  int32_t argBytes;       // argument bytes after the head; -1 when they depend on the arguments
  Reply reply;
  int32_t replyBytes;     // for Reply::Bytes
};

// One row per command, in the order of the command table.
inline constexpr std::array<CommandSpec, 33> kCommands = {{
    {"Q", 0, Reply::Bytes, 1},       // presence probe: "R", "S" or "T"
    {"t", 0, Reply::Bytes, 2},       // temperature, high byte first
    {"V", 0, Reply::Bytes, 3},       // firmware version, ASCII such as "1.7"
    {"P", 3, Reply::Counted, 0},     // EEPROM read: n, address hi, lo
    {"YT", 1, Reply::Ack, 0},        // trigger mode 0, 1, 2 or 4
    {"D", 0, Reply::None, 0},        // manual trigger
    {"YW", 1, Reply::Ack, 0},        // IF bandwidth index 0..10
    {"Yd", 1, Reply::Ack, 0},        // extra synthesizer settling (firmware "1.7" on)
    {"Y6", 3, Reply::Ack, 0},        // CW dwell: m, word hi, lo
    {"N", 1, Reply::None, 0},        // level table head (mode); 3-byte records follow per point
    {"YK", 6, Reply::None, 0},       // one point's level: 1, point hi, lo, then c, hi, lo
    {"YN", 2, Reply::None, 0},       // sweep count
    {"YL", 0, Reply::None, 0},       // direction forward
    {"YM", 0, Reply::None, 0},       // direction reverse
    {"B", 64, Reply::Ack, 0},        // point record: 60, address, 60 payload bytes
    {"W", -1, Reply::Ack, 0},        // segment table: n, 0, 0, 0, k, k entries of 7
    {"YA", 1, Reply::PairAck, 0},    // mode byte after a table download
    {"Y9", 1, Reply::Ack, 0},        // flag byte after a table download
    {"YI", 3, Reply::None, 0},       // output the stored point at the address
    {"YR", -1, Reply::None, 0},      // receiver set-up (the word 4736848 twice) or phase hop
    {"YU", 0, Reply::Bytes, kRecordBytes},  // one receiver reading
    {"Ye", 0, Reply::None, 0},       // receiver set-up, one direction
    {"YE", 0, Reply::None, 0},       // receiver set-up, two directions
    {"F", 0, Reply::PointStream, 0},  // sweep, port 1 driving
    {"A", 0, Reply::PointStream, 0},  // sweep both directions
    {"O", 0, Reply::UntilXX, 0},     // stop the sweep
    {"H", 0, Reply::Ack, 0},         // instrument reset of the start-up
    {"YB", 7, Reply::None, 0},       // run a "B" table: address, count, dwell code (us - 26)
    {"X", 7, Reply::None, 0},        // run a 14-word table: address, count, dwell code (us - 26)
    {"YD", 7, Reply::None, 0},       // run a phase/level table: address, count, code (us - 15)
    {"YQ", 2, Reply::None, 0},       // phase word of the present output
    {"Yl", 0, Reply::None, 0},       // port-2 reading while an external LO drives the mixer
    {"Yu", 0, Reply::Bytes, kLowFreqRecordBytes},  // one receiver reading in block form
}};

// The row of the command the bytes begin with, or nullptr for bytes that
// begin no known command.
const CommandSpec* Find(std::string_view bytes);
// Length of the whole command the bytes begin with: known once the head and
// any length byte ("W") have arrived, and for "YR" its first six argument
// bytes, which tell the receiver set-up (10 bytes) from a phase hop (8); 0
// while more bytes are needed to tell; -1 for an unknown head. For "N" it is the head and mode byte only: its
// 3-byte records follow one per sweep point.
int32_t CommandLength(std::string_view bytes);
// Bytes the host reads after the command: 1 for "Q", n for "P", n, ...; -1
// for the replies whose length the stream decides (F, A, O), 0 for none.
// Acknowledged commands count their one "*".
int32_t ReplyLength(std::string_view command);

// --- builders ---
ByteString Probe();                                          // "Q"
ByteString Temperature();                                    // "t"
ByteString Version();                                        // "V"
ByteString EepromRead(int32_t count, int32_t address);       // "P", n, hi, lo
ByteString TriggerMode(int32_t mode);                        // "YT", m
ByteString ManualTrigger();                                  // "D"
ByteString Bandwidth(int32_t ifbwIndex);                     // "YW", i
ByteString ExtraSettling(int32_t value);                     // "Yd", s
ByteString CwTime(int32_t mode, int32_t word);               // "Y6", m, hi, lo
ByteString LevelTableHead(int32_t mode);                     // "N", m
ByteString LevelRecord(int32_t attenuatorCode, int32_t levelWord);  // c, hi, lo
// "YK", 1, and the point number, which is one above the 0-based index.
ByteString PointLevelHead(int32_t pointIndex);
ByteString SweepCount(int32_t count);                        // "YN", hi, lo
ByteString DirectionForward();                               // "YL"
ByteString DirectionReverse();                               // "YM"
// "B", 60, a2, a1, a0 and the 60 payload bytes (packed by the point table
// download), into a buffer whose capacity is reused from point to point.
void PointRecord(int32_t wordAddress, std::span<const uint8_t, kPointPayloadBytes> payload,
                 ByteString& command);
struct SegmentEntry {
  int32_t startAddress = 0;  // 24-bit word address
  int32_t points = 0;        // 16-bit
  int32_t modeA = 0;
  int32_t modeB = 0;
};
ByteString SegmentTable(const std::vector<SegmentEntry>& entries);  // "W", 7k+1, 0, 0, 0, k, ...
ByteString TableMode(int32_t b);                             // "YA", b
ByteString TableFlag(int32_t b);                             // "Y9", b
ByteString OutputPoint(int32_t wordAddress);                 // "YI", a2, a1, a0
ByteString ReceiverSetup();                                  // "YR", w, w
ByteString CwReading();                                      // "YU"
ByteString OneDirectionSetup();                              // "Ye"
ByteString TwoDirectionSetup();                              // "YE"
ByteString SweepForward();                                   // "F"
ByteString SweepAll();                                       // "A"
ByteString Stop();                                           // "O"
ByteString Reset();                                          // "H"

// The generator's commands. Dwell codes are the dwell per point in us less
// 26 ("YB", "X"), 15 ("YD") or 7 ("YR").
ByteString FrequencyTableStart(int32_t wordAddress, int32_t points, int32_t dwellCode);  // "YB"
ByteString SourceTableStart(int32_t wordAddress, int32_t points, int32_t dwellCode);     // "X"
ByteString PhaseLevelTableStart(int32_t wordAddress, int32_t points, int32_t dwellCode);  // "YD"
// "YR", first phase word, phase step word, dwell code (three 16-bit words).
ByteString PhaseHop(int32_t firstWord, int32_t stepWord, int32_t dwellCode);
ByteString Phase(int32_t word);                              // "YQ", hi, lo
ByteString ExternalLoReading();                              // "Yl"
ByteString CwBlockReading();                                 // "Yu"
// "W", n, a2, a1, a0 and the n bytes (at most 255) written into table memory
// from the word address; one "*" follows. The second form builds it into a
// buffer whose capacity is reused from record to record.
ByteString MemoryWrite(int32_t wordAddress, std::span<const uint8_t> data);
void MemoryWrite(int32_t wordAddress, std::span<const uint8_t> data, ByteString& command);

}  // namespace protocol
