/*
 * Decodes a raw DEFLATE stream, from one memory block or from a DataSource, and hands the output
 * to m_sink. Both entry points set up the input range and call Run, which reads each block header
 * and passes the body to StoredBlock or HuffmanBlock. These write into a sliding window that is
 * match history and output buffer in one: the bytes from m_flushed to m_write still wait for the
 * sink, and FlushChunk passes them on 32768 at a time. Input bits collect in m_bitBuffer, where
 * only the lowest m_bitCount count as loaded.
 */
#include "components/zip/InflateState2.h"

#include "components/zip/DeflateTables.h"
#include "components/zip/InflateTables.h"
#include "components/zip/DataSink.h"
#include "components/foundation/DataSource.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace inflate_tables;

namespace {

constexpr unsigned kChunk = 32768;           // one piece handed to the sink
constexpr unsigned kHistory = 32768;         // how far back a match may reach
// A symbol starts below m_flushed + kChunk, which is at most 65536. A match of 258 begun at 65535
// ends at 65793, and CopyBack may touch 7 bytes more, still inside the 66048 allocated.
constexpr unsigned kWindowCapacity = kHistory + kChunk + 512;  // overshoot of one match plus wild copies
constexpr DWORD kInputBufferSize = 4000000;  // streaming reads are at most this large

inline std::uint64_t Load64(const BYTE* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Copies length bytes from distance back; overlapping copies repeat the data. May write up to 7
// bytes past the end.
inline void CopyBack(BYTE* out, unsigned distance, unsigned length) {
  const BYTE* from = out - distance;
  if (distance >= 8) {
    BYTE* end = out + length;
    // With a distance of 8 or more, the 8 source bytes are complete before each step reads them. A
    // length of 10 takes two steps and writes 16 bytes, 6 too many; later output overwrites them.
    do {
      std::memcpy(out, from, 8);
      out += 8;
      from += 8;
    } while (out < end);
    return;
  }
  if (distance == 1) {
    std::memset(out, *from, length);
    return;
  }
  // Distances 2 to 7 go byte by byte, since the source may include bytes this same loop has just
  // written: distance 3 after "abc" with length 7 gives "abcabca".
  for (unsigned i = 0; i < length; ++i) out[i] = from[i];
}

}  // namespace

InflateState2::InflateState2() {
  m_window.reset(new (std::nothrow) BYTE[kWindowCapacity]());
  m_litLenTable.reset(new (std::nothrow) std::uint32_t[kLitLenTableSize]);
  m_distanceTable.reset(new (std::nothrow) std::uint32_t[kDistanceTableSize]);
  GetFixedTables();
}

InflateState2::~InflateState2() = default;

// Decodes input that lies wholly in memory. Setting m_exhausted stops Refill from looking for
// more, and the result is left in m_failed; null or empty input counts as no failure.
void InflateState2::InflateBlock(const BYTE* data, DWORD size) {
  m_failed = false;
  if (data == nullptr || size == 0) return;
  m_source = nullptr;
  m_exhausted = true;
  m_in = data;
  m_inEnd = data + size;
  m_failed = Run() != Outcome::Ok;
}

// Returns false only when decoding could not start. Once it has run, the result is true even for a
// corrupt stream, and m_failed tells the difference.
bool InflateState2::InflateFromSource(DataSource* source, DWORD* leftOver) {
  m_failed = false;
  if (leftOver != nullptr) *leftOver = 0;
  if (source == nullptr || !m_window || !m_litLenTable || !m_distanceTable) return false;
  m_inputBuffer.reset(new (std::nothrow) BYTE[kInputBufferSize]);
  if (!m_inputBuffer) return false;
  m_source = source;
  m_exhausted = false;
  m_in = m_inEnd = m_inputBuffer.get();
  Refill();
  m_failed = Run() != Outcome::Ok;
  // Counts bytes read from the source but not used by the stream. Whole bytes in the bit buffer
  // belong to them: with 19 bits left, 2 bytes are added and the 3 odd bits count as used. This
  // must come before the pointers are cleared.
  if (leftOver != nullptr) *leftOver = DWORD(m_inEnd - m_in) + m_bitCount / 8;
  m_source = nullptr;
  m_inputBuffer.reset();
  m_in = m_inEnd = nullptr;
  return true;
}

// Moves the unread tail to the front of the buffer and reads new input behind it, so m_in and
// m_inEnd both change. Returns true only if new bytes arrived.
bool InflateState2::Refill() {
  if (m_source == nullptr || m_exhausted) return false;
  BYTE* buffer = m_inputBuffer.get();
  const DWORD tail = DWORD(m_inEnd - m_in);
  std::memmove(buffer, m_in, tail);
  m_in = buffer;
  m_inEnd = buffer + tail;
  const DWORD want = kInputBufferSize - tail;
  DWORD got = 0;
  const bool ok = m_source->ReadChunk(buffer + tail, want, &got, nullptr);
  // Keeps m_inEnd inside the buffer whatever count the source reports.
  got = std::min(got, want);
  m_inEnd += got;
  // A failed read ends the input just like a real end. Bytes that came with it are still decoded,
  // and a stream cut short then comes out as Truncated.
  if (!ok || got == 0 || m_source->IsAtEnd()) m_exhausted = true;
  return got > 0;
}

bool InflateState2::PullByte() {
  if (m_in == m_inEnd && !Refill()) return false;
  // After FastSymbols the bits above m_bitCount may already hold part of this same byte, so the OR
  // changes nothing there. It would mix two bytes if m_in had moved without the bit buffer.
  m_bitBuffer |= std::uint64_t(*m_in++) << m_bitCount;
  m_bitCount += 8;
  return true;
}

// Needs at least kChunk pending bytes. The sink must have room for the whole piece, as a partial
// write cannot be resumed here.
bool InflateState2::FlushChunk() {
  DWORD room = 0;
  if (m_sink == nullptr || !m_sink->SpaceAvailable(&room) || room < kChunk) return false;
  BYTE* window = m_window.get();
  // Decoding on into a sink that lost a write only wastes time and hides the failure.
  if (!m_sink->Write(window + m_flushed, kChunk)) return false;
  m_flushed += kChunk;
  // Keep exactly the history before the write position.
  const unsigned shift = m_write - kHistory;
  // If the first flush comes at m_write 33000, m_flushed goes to 32768 and the shift is 232.
  // Afterwards m_write is 32768 and m_flushed 32536, so the 232 pending bytes have moved along
  // with the history.
  std::memmove(window, window + shift, kHistory);
  m_write -= shift;
  m_flushed -= shift;
  return true;
}

bool InflateState2::FlushRemainder() {
  const DWORD count = m_write - m_flushed;
  // Empty output succeeds even without a sink.
  if (count == 0) return true;
  DWORD room = 0;
  if (m_sink == nullptr || !m_sink->SpaceAvailable(&room) || room < count) return false;
  if (!m_sink->Write(m_window.get() + m_flushed, count)) return false;
  m_flushed = m_write;
  return true;
}

InflateState2::Outcome InflateState2::Run() {
  // Missing buffers are reported as Malformed, so InflateBlock, which does not check for them,
  // ends with m_failed set.
  if (!m_window || !m_litLenTable || !m_distanceTable) return Outcome::Malformed;
  m_bitBuffer = 0;
  m_bitCount = 0;
  m_write = m_flushed = 0;
  const FixedTables& fixed = GetFixedTables();
  for (;;) {
    if (!Need(3)) return Outcome::Truncated;
    // The lowest bit marks the last block and the next two give its type: the bits 101 mean a last
    // block of type 2, with its own tables.
    const bool last = PeekBits(1) != 0;
    const unsigned type = (PeekBits(3) >> 1) & 3;
    DropBits(3);
    Outcome outcome;
    switch (type) {
    case 0:
      outcome = StoredBlock();
      break;
    case 1:
      outcome = HuffmanBlock(fixed.litLen, kFixedLitLenRootBits, fixed.distance, kFixedDistanceRootBits);
      break;
    case 2:
      outcome = ReadDynamicTables();
      if (outcome == Outcome::Ok)
        outcome = HuffmanBlock(m_litLenTable.get(), kLitLenRootBits, m_distanceTable.get(), kDistanceRootBits);
      break;
    default:
      return Outcome::Malformed;
    }
    if (outcome != Outcome::Ok) return outcome;
    // A match at the end of a block may have run past a full piece.
    if (m_write - m_flushed >= kChunk && !FlushChunk()) return Outcome::SinkRefused;
    if (last) break;
  }
  return FlushRemainder() ? Outcome::Ok : Outcome::SinkRefused;
}

InflateState2::Outcome InflateState2::StoredBlock() {
  // A stored block's length field starts on a byte boundary, so the rest of the current byte is
  // skipped.
  DropBits(m_bitCount & 7);
  if (!Need(32)) return Outcome::Truncated;
  const unsigned length = PeekBits(16);
  // The length is followed by its complement: 0x0005 comes with 0xFFFA, which the XOR turns back
  // into 5.
  const unsigned complement = (PeekBits(32) >> 16) ^ 0xFFFF;
  DropBits(32);
  if (length != complement) return Outcome::Malformed;

  unsigned remaining = length;
  BYTE* window = m_window.get();
  // Whole bytes already in the bit buffer come first.
  while (remaining > 0 && m_bitCount >= 8) {
    window[m_write++] = BYTE(m_bitBuffer);
    DropBits(8);
    --remaining;
    if (m_write - m_flushed >= kChunk && !FlushChunk()) return Outcome::SinkRefused;
  }
  // The buffer holds whole bytes here, so if data remains to be copied the loop above ended with
  // m_bitCount at 0. Stale upper bits would otherwise be ORed into the bytes PullByte loads after
  // the copy.
  if (m_bitCount == 0) m_bitBuffer = 0;  // its upper bits were read ahead of the bytes copied below
  while (remaining > 0) {
    if (m_in == m_inEnd && !Refill()) return Outcome::Truncated;
    // The last limit stops each copy at a full piece. It is never 0, because a full piece is
    // flushed before the loop goes round.
    const unsigned count = std::min({remaining, unsigned(m_inEnd - m_in), m_flushed + kChunk - m_write});
    std::memcpy(window + m_write, m_in, count);
    m_write += count;
    m_in += count;
    remaining -= count;
    if (m_write - m_flushed >= kChunk && !FlushChunk()) return Outcome::SinkRefused;
  }
  return Outcome::Ok;
}

// Finds the next code without dropping its bits, loading one byte at a time so that it works right
// up to the end of the input. With 5 bits loaded and an entry of length 7, it pulls a byte and
// looks again.
bool InflateState2::DecodeSlow(const std::uint32_t* table, unsigned rootBits, std::uint32_t* entry) {
  for (;;) {
    Entry e = table[PeekBits(rootBits)];
    // A link entry holds the start of a second-level table, and the low four bits of its op give
    // the index width. The length of the entry found there includes the root bits, so callers drop
    // it once.
    if (EntryOp(e) & kOpLink) e = table[EntryValue(e) + ((m_bitBuffer >> rootBits) & ((1u << (EntryOp(e) & 0x0F)) - 1))];
    // Bits above m_bitCount may not be loaded yet: trust the entry only when it lies within.
    if (EntryLength(e) <= m_bitCount) {
      *entry = e;
      return true;
    }
    if (!PullByte()) return false;
  }
}

InflateState2::Outcome InflateState2::ReadDynamicTables() {
  if (!Need(14)) return Outcome::Truncated;
  // The 14 bits hold three counts of 5, 5 and 4 bits. The last gives 4 to 19, so the loop below
  // stays inside kCodeLengthOrder.
  const unsigned litLenCount = PeekBits(5) + 257;
  const unsigned distanceCount = ((PeekBits(10) >> 5)) + 1;
  const unsigned codeLengthCount = (PeekBits(14) >> 10) + 4;
  DropBits(14);
  if (litLenCount > deflate_format::kLitLenAlphabet || distanceCount > deflate_format::kDistanceAlphabet) return Outcome::Malformed;

  std::uint8_t codeLengthLengths[deflate_format::kCodeLengthCodes] = {};
  for (unsigned i = 0; i < codeLengthCount; ++i) {
    if (!Need(3)) return Outcome::Truncated;
    // Lengths arrive in the order of kCodeLengthOrder, and those not sent stay 0. With a count of
    // 4, only symbols 16, 17, 18 and 0 can have a code.
    codeLengthLengths[deflate_format::kCodeLengthOrder[i]] = std::uint8_t(PeekBits(3));
    DropBits(3);
  }
  if (CheckCodeLengths(codeLengthLengths, deflate_format::kCodeLengthCodes) != TableStatus::Complete)
    return Outcome::Malformed;
  Entry codeLengthTable[kCodeLengthTableSize];
  if (!BuildTable(codeLengthLengths, deflate_format::kCodeLengthCodes, Alphabet::CodeLength, kCodeLengthRootBits,
                  codeLengthTable, kCodeLengthTableSize))
    return Outcome::Malformed;

  // Literal/length and distance lengths form one sequence, so a repeat may run from the first set
  // into the second.
  std::uint8_t lengths[deflate_format::kLitLenAlphabet + deflate_format::kDistanceAlphabet] = {};
  const unsigned total = litLenCount + distanceCount;
  unsigned filled = 0;
  while (filled < total) {
    Entry e;
    if (!DecodeSlow(codeLengthTable, kCodeLengthRootBits, &e)) return Outcome::Truncated;
    DropBits(EntryLength(e));
    const unsigned symbol = EntryValue(e);
    if (symbol < 16) {
      lengths[filled++] = std::uint8_t(symbol);
      continue;
    }
    unsigned repeat;
    std::uint8_t value = 0;
    if (symbol == 16) {
      if (filled == 0) return Outcome::Malformed;  // nothing to repeat
      if (!Need(2)) return Outcome::Truncated;
      // Symbol 16 repeats the previous length 3 to 6 times. Symbol 17 below stands for 3 to 10
      // zeros and symbol 18 for 11 to 138.
      repeat = 3 + PeekBits(2);
      DropBits(2);
      value = lengths[filled - 1];
    } else if (symbol == 17) {
      if (!Need(3)) return Outcome::Truncated;
      repeat = 3 + PeekBits(3);
      DropBits(3);
    } else {
      if (!Need(7)) return Outcome::Truncated;
      repeat = 11 + PeekBits(7);
      DropBits(7);
    }
    // Must come before the memset, which would otherwise write past the lengths announced.
    if (filled + repeat > total) return Outcome::Malformed;
    std::memset(lengths + filled, value, repeat);
    filled += repeat;
  }

  // Without an end-of-block code the block could never end.
  if (lengths[deflate_format::kEndOfBlock] == 0) return Outcome::Malformed;
  if (CheckCodeLengths(lengths, litLenCount) != TableStatus::Complete) return Outcome::Malformed;
  if (!BuildTable(lengths, litLenCount, Alphabet::LitLen, kLitLenRootBits, m_litLenTable.get(), kLitLenTableSize))
    return Outcome::Malformed;
  // A single distance code, or none, leaves the set incomplete; that is allowed.
  const std::uint8_t* distanceLengths = lengths + litLenCount;
  if (CheckCodeLengths(distanceLengths, distanceCount) == TableStatus::Oversubscribed) return Outcome::Malformed;
  if (!BuildTable(distanceLengths, distanceCount, Alphabet::Distance, kDistanceRootBits, m_distanceTable.get(),
                  kDistanceTableSize))
    return Outcome::Malformed;
  return Outcome::Ok;
}

bool InflateState2::CopyMatch(unsigned length, unsigned distance) {
  // Distances reaching before the first byte of the stream are corrupt (D252).
  if (distance > m_write) return false;
  CopyBack(m_window.get() + m_write, distance, length);
  m_write += length;
  return true;
}

InflateState2::Outcome InflateState2::HuffmanBlock(const std::uint32_t* litLen, unsigned litLenBits,
                                                   const std::uint32_t* distance, unsigned distanceBits) {
  for (;;) {
    // Flushing first guarantees that both decoders start below the piece limit, which the spare
    // room in the window relies on.
    if (m_write - m_flushed >= kChunk && !FlushChunk()) return Outcome::SinkRefused;
    if (m_inEnd - m_in < 8 && !m_exhausted) Refill();
    bool ended = false;
    // The fast loop loads 8 bytes at once, so the last few bytes of input go through SlowSymbol,
    // one symbol per call.
    const Outcome outcome = m_inEnd - m_in >= 8 ? FastSymbols(litLen, litLenBits, distance, distanceBits, &ended)
                                                : SlowSymbol(litLen, litLenBits, distance, distanceBits, &ended);
    if (outcome != Outcome::Ok) return outcome;
    if (ended) return Outcome::Ok;
  }
}

InflateState2::Outcome InflateState2::FastSymbols(const std::uint32_t* litLen, unsigned litLenBits,
                                                  const std::uint32_t* distance, unsigned distanceBits, bool* ended) {
  const std::uint64_t litLenMask = (std::uint64_t(1) << litLenBits) - 1;
  const std::uint64_t distanceMask = (std::uint64_t(1) << distanceBits) - 1;
  BYTE* const window = m_window.get();
  // The state lives in locals during the loop. Every way out must be a break, not a return, so
  // that the write-back at the end runs.
  const BYTE* in = m_in;
  const BYTE* const inLimit = m_inEnd - 8;
  std::uint64_t bits = m_bitBuffer;
  unsigned count = m_bitCount;
  unsigned write = m_write;
  const unsigned writeLimit = m_flushed + kChunk;
  Outcome outcome = Outcome::Ok;

  // Each pass refills to at least 56 bits: enough for a length code, its extra bits, a distance
  // code and its extra bits (15 + 5 + 15 + 13).
  while (in <= inLimit && write < writeLimit) {
    // With 13 bits left, the load is shifted up by 13, the input moves on (63 - 13) >> 3 = 6 bytes
    // and the count becomes 13 | 56 = 61. The top 3 bits are already those of the next byte, and
    // the next load ORs the same values over them.
    bits |= Load64(in) << count;
    in += (63 - count) >> 3;
    count |= 56;

    Entry e = litLen[bits & litLenMask];
    if (EntryOp(e) & kOpLink) e = litLen[EntryValue(e) + ((bits >> litLenBits) & ((1u << (EntryOp(e) & 0x0F)) - 1))];
    unsigned op = EntryOp(e);
    bits >>= EntryLength(e);
    count -= EntryLength(e);
    if (op == kOpLiteral) {
      window[write++] = BYTE(EntryValue(e));
      // A second literal often fits in what is left.
      if (count >= 15) {
        // If this is not a directly stored literal, nothing is dropped and the next pass decodes
        // it again. The extra byte may go one past writeLimit, which the window has room for.
        Entry next = litLen[bits & litLenMask];
        if (EntryOp(next) == kOpLiteral && EntryLength(next) <= count) {
          window[write++] = BYTE(EntryValue(next));
          bits >>= EntryLength(next);
          count -= EntryLength(next);
        }
      }
      continue;
    }
    if (op & kOpBase) {
      const unsigned lengthExtra = op & 0x0F;
      // The extra bits are added to the base: base 19 with two extra bits of value 3 gives length
      // 22.
      const unsigned length = EntryValue(e) + unsigned(bits & ((1u << lengthExtra) - 1));
      bits >>= lengthExtra;
      count -= lengthExtra;

      e = distance[bits & distanceMask];
      if (EntryOp(e) & kOpLink)
        e = distance[EntryValue(e) + ((bits >> distanceBits) & ((1u << (EntryOp(e) & 0x0F)) - 1))];
      op = EntryOp(e);
      bits >>= EntryLength(e);
      count -= EntryLength(e);
      if (!(op & kOpBase)) {
        outcome = Outcome::Malformed;
        break;
      }
      const unsigned distanceExtra = op & 0x0F;
      const unsigned dist = EntryValue(e) + unsigned(bits & ((1u << distanceExtra) - 1));
      bits >>= distanceExtra;
      count -= distanceExtra;
      // The same test as in CopyMatch, but against the local position, since m_write is out of
      // date inside this loop.
      if (dist > write) {
        outcome = Outcome::Malformed;
        break;
      }
      CopyBack(window + write, dist, length);
      write += length;
      continue;
    }
    if (op == kOpEndOfBlock) {
      *ended = true;
      break;
    }
    outcome = Outcome::Malformed;
    break;
  }
  // Written back after errors too. Bits above the count stay in m_bitBuffer, which PullByte and
  // StoredBlock allow for.
  m_in = in;
  m_bitBuffer = bits;
  m_bitCount = count;
  m_write = write;
  return outcome;
}

// Decodes one literal, end mark or match, loading only the bits each part needs. Input that runs
// out inside a symbol gives Truncated, while an entry of the wrong kind gives Malformed.
InflateState2::Outcome InflateState2::SlowSymbol(const std::uint32_t* litLen, unsigned litLenBits,
                                                 const std::uint32_t* distance, unsigned distanceBits, bool* ended) {
  Entry e;
  if (!DecodeSlow(litLen, litLenBits, &e)) return Outcome::Truncated;
  DropBits(EntryLength(e));
  unsigned op = EntryOp(e);
  if (op == kOpLiteral) {
    m_window[m_write++] = BYTE(EntryValue(e));
    return Outcome::Ok;
  }
  if (op == kOpEndOfBlock) {
    *ended = true;
    return Outcome::Ok;
  }
  if (!(op & kOpBase)) return Outcome::Malformed;
  const unsigned lengthExtra = op & 0x0F;
  if (!Need(lengthExtra)) return Outcome::Truncated;
  const unsigned length = EntryValue(e) + PeekBits(lengthExtra);
  DropBits(lengthExtra);

  if (!DecodeSlow(distance, distanceBits, &e)) return Outcome::Truncated;
  DropBits(EntryLength(e));
  op = EntryOp(e);
  if (!(op & kOpBase)) return Outcome::Malformed;
  const unsigned distanceExtra = op & 0x0F;
  if (!Need(distanceExtra)) return Outcome::Truncated;
  // Base 33 with four extra bits of value 5 gives distance 38.
  const unsigned dist = EntryValue(e) + PeekBits(distanceExtra);
  DropBits(distanceExtra);
  return CopyMatch(length, dist) ? Outcome::Ok : Outcome::Malformed;
}
