#pragma once
// The guard of every exchange that reads a counted reply: a sweep's records,
// an EEPROM or identity read, a calibration step's sweep, TavrinLink's
// single shot, the generator's table reads.
//
// The byte stream has no framing of its own. A byte inserted, lost or left
// over from an earlier exchange shifts every later word, and the reply still
// reaches its count, so a count alone cannot tell a good reply from a shifted
// one. Each such exchange therefore runs under one CountedReply:
//   - made before the command, it opens a link that died with an unplug
//     again (UsbEnsureOpen), empties the link (purge, then drop what still
//     arrives until the link is quiet) and notes Link().Recoveries;
//   - after the reply, Framed() holds only when no recovery ran meanwhile (a
//     recovery purges, so bytes were lost) and no byte is left over.
// A reply that did not frame is never used: the caller reports its failure
// and keeps what it had.
//
// The rule of a reply of a known count (identity records, the serial
// number, the version, a model check): Whole(got, count). A reply short of
// its count frames too when nothing else was lost (the read's time-out
// ends it), so the count is checked as well; a short reply is a failure
// with the caller's message, never a shorter value.
#include <cstddef>
#include <cstdint>

class CountedReply {
 public:
  enum class Empty {
    kDrain,  // purge and wait out late bytes: the link's past is unknown
    kPurge,  // purge only: the exchange before it on this link was checked
  };
  explicit CountedReply(Empty empty = Empty::kDrain);
  CountedReply(const CountedReply&) = delete;
  CountedReply& operator=(const CountedReply&) = delete;

  // The next exchange of a series (the next sweep of a step, the next table):
  // the link emptied again and the recovery count taken anew.
  void Restart(Empty empty = Empty::kPurge);

  // No recovery ran since the guard began: cheap enough for every point.
  bool Unbroken() const;
  // Unbroken, and after a moment for bytes still in flight nothing is
  // waiting: the reply framed.
  bool Framed() const;
  // Bytes are waiting now (no wait).
  static bool LeftOver();
  // The reply came with all of its `count` bytes, and framed.
  bool Whole(size_t got, size_t count) const { return got == count && Framed(); }
  // The same for one reply of a series (a table's records) whose last one
  // is checked with Framed(): no settling moment for each.
  bool WholeInSeries(size_t got, size_t count) const {
    return got == count && Unbroken() && !LeftOver();
  }

 private:
  int32_t recoveriesAtStart_ = 0;
};

// Stops the instrument's sweep: "O", then bytes until the reply ends in "XX"
// or a second has passed (the link purged first when asked). Every sweep
// that ends early ends with it, so no armed sweep is left to send its
// records into a later exchange.
void StopSweep(bool purgeFirst);
