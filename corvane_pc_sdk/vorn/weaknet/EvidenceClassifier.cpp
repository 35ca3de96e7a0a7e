/*
 * Judges playback and network by taking the differences between two successive snapshots of local
 * receive counters and server evidence. observe checks that the two sides belong together and are
 * fresh, stores them as the new snapshot, and passes it with the previous one to judge. It returns
 * nothing while it waits for a usable interval, a neutral sample with just the RTT when no
 * comparison is possible, and a judged sample otherwise. A new stream, a new source or a counter
 * that runs backwards restarts the comparison. The state carried between calls has no lock, so
 * calls must not overlap.
 */
#include "weaknet/EvidenceClassifier.h"

#include <algorithm>
#include <cmath>

#include "weaknet/Types.h"

namespace corvane::weaknet {
namespace {

// Together with the >= test in judge, this keeps an entry that is exactly 10000 ms old.
constexpr uint64_t kRttHistoryMs = 10001;

template <class T>
bool both(const std::optional<T>& a, const std::optional<T>& b) {
  return a.has_value() && b.has_value();
}

template <class T>
bool fell(const std::optional<T>& previous, const std::optional<T>& current) {
  return both(previous, current) && *current < *previous;
}

LocalStats finiteOnly(LocalStats local) {
  for (std::optional<double>* d :
       {&local.totalFreezesDuration, &local.totalDecodeTime, &local.renderFreezeSeconds}) {
    // NaN compares false with everything and would slip past the checks for a falling counter, so
    // such values become absent.
    if (*d && !std::isfinite(**d)) d->reset();
  }
  return local;
}

// Has to run before judge takes any difference: the counters are unsigned, and one that fell would
// wrap to a huge growth. A counter missing on either side does not count as fallen.
bool regressed(const LocalStats& p, const LocalStats& c, const Evidence& pe, const Evidence& ce) {
  return fell(p.bytesReceived, c.bytesReceived) || fell(p.packetsReceived, c.packetsReceived) ||
         fell(p.framesReceived, c.framesReceived) || fell(p.framesDecoded, c.framesDecoded) ||
         fell(p.renderedFrames, c.renderedFrames) ||
         fell(p.totalFreezesDuration, c.totalFreezesDuration) ||
         fell(p.totalDecodeTime, c.totalDecodeTime) ||
         fell(p.renderFreezeSeconds, c.renderFreezeSeconds) ||
         ce.source_packets < pe.source_packets || ce.source_bytes < pe.source_bytes ||
         ce.source_frames < pe.source_frames || ce.forwarded_packets < pe.forwarded_packets ||
         ce.forwarded_bytes < pe.forwarded_bytes || ce.loss_reports < pe.loss_reports ||
         ce.local_drops < pe.local_drops || c.track != p.track || c.mid != p.mid ||
         c.ssrc != p.ssrc || ce.source_id != pe.source_id;
}

// A growth of a double counter that is present in both, finite and not negative.
std::optional<double> growth(const std::optional<double>& previous,
                             const std::optional<double>& current) {
  if (!both(previous, current)) return std::nullopt;
  const double d = *current - *previous;
  if (!std::isfinite(d) || d < 0) return std::nullopt;
  return d;
}

// Unsigned and unchecked: it relies on regressed having ruled out a fall.
std::optional<uint64_t> growth(const std::optional<uint64_t>& previous,
                               const std::optional<uint64_t>& current) {
  if (!both(previous, current)) return std::nullopt;
  return *current - *previous;
}

}  // namespace

// outputCount_ is kept, so output sequences go on rising across resets; Policy drops a sample
// whose sequence does not rise.
void EvidenceClassifier::reset() {
  snapshot_.reset();
  intervals_.clear();
  streamKey_.reset();
  sourceId_.reset();
  streamStartAt_ = 0;
  primed_ = false;
}

// Keeps the stream and source identity and primed_, so the next snapshot yields a neutral sample
// instead of nothing.
void EvidenceClassifier::clearIntervals() {
  snapshot_.reset();
  intervals_.clear();
}

Sample EvidenceClassifier::neutral(uint64_t generation, uint64_t now, uint64_t rttMs) {
  Sample s;
  s.generation = generation;
  s.sequence = ++outputCount_;
  s.at = now;
  s.rttMs = rttMs;
  return s;
}

std::optional<Sample> EvidenceClassifier::observe(uint64_t generation,
                                                  const std::optional<LocalStats>& local,
                                                  const std::optional<Evidence>& evidence,
                                                  uint64_t evidenceAt, uint64_t now,
                                                  uint64_t lastFrameAt, bool enabled) {
  const uint64_t rtt = evidence ? evidence->rtt_ms : 0;
  const uint64_t window = evidenceWindow(rtt);
  if (!enabled || !local) {
    reset();
    return neutral(generation, now, rtt);
  }

  // The zero bytes keep the parts apart: without them track "a" with mid "bc" would equal track
  // "ab" with mid "c".
  const std::string key = local->track + '\0' + local->mid + '\0' + local->ssrc;
  if (!streamKey_ || *streamKey_ != key) {
    streamKey_ = key;
    sourceId_.reset();
    streamStartAt_ = now;
    clearIntervals();
  }

  // An absent source age counts as no match. The test that now is not before evidenceAt comes
  // before the subtraction, which would wrap otherwise.
  const bool matches = evidence && !evidence->source_id.empty() &&
                       evidence->track == local->track && evidence->weak_available &&
                       evidence->source_age_ms && *evidence->source_age_ms <= window &&
                       now >= evidenceAt && now - evidenceAt <= window;
  if (!matches) {
    clearIntervals();
    return neutral(generation, now, rtt);
  }

  if (sourceId_ && *sourceId_ != evidence->source_id) {
    streamStartAt_ = now;
    clearIntervals();
  }
  sourceId_ = evidence->source_id;

  // The old snapshot stays when the new pair is too early or not newer, so the interval grows:
  // with a snapshot at 5000, a call at 5600 returns nothing and one at 6100 can judge 1100 ms.
  if (snapshot_ && !(evidence->sequence > snapshot_->evidence.sequence && now > snapshot_->at &&
                     now - snapshot_->at > 999)) {
    return std::nullopt;
  }

  std::optional<Snapshot> previous = std::move(snapshot_);
  snapshot_ = Snapshot{finiteOnly(*local), *evidence, now, lastFrameAt};

  if (!previous) {
    lastProgressAt_ = now;
    if (!primed_) {
      primed_ = true;
      return std::nullopt;
    }
    return neutral(generation, now, rtt);
  }
  return judge(generation, *previous, *snapshot_, window);
}

Sample EvidenceClassifier::judge(uint64_t generation, const Snapshot& previous,
                                 const Snapshot& current, uint64_t window) {
  const uint64_t now = current.at;
  const LocalStats& pl = previous.local;
  const LocalStats& cl = current.local;
  const Evidence& pe = previous.evidence;
  const Evidence& ce = current.evidence;
  const uint64_t rtt = ce.rtt_ms;
  const uint64_t w = now - previous.at;

  if (regressed(pl, cl, pe, ce)) {
    intervals_.clear();
    lastProgressAt_ = streamStartAt_ = now;
    return neutral(generation, now, rtt);
  }
  // The current pair is already stored as the snapshot, so after too long a gap the next interval
  // starts from here.
  if (w < 1000 || w > 2500) {
    intervals_.clear();
    lastProgressAt_ = now;
    return neutral(generation, now, rtt);
  }

  const std::optional<uint64_t> decoded = growth(pl.framesDecoded, cl.framesDecoded);
  const std::optional<uint64_t> received = growth(pl.framesReceived, cl.framesReceived);
  const bool renderedKnown = both(pl.renderedFrames, cl.renderedFrames);
  const uint64_t sourceFrames = ce.source_frames - pe.source_frames;
  const uint64_t forwarded = ce.forwarded_packets - pe.forwarded_packets;

  double stallMs = 0;
  if (current.lastFrameAt != 0) {
    // Silence counts from 500 ms after the last frame and only within this interval: with the
    // previous snapshot at 10000, a frame at 10200 and now 11500, it starts at 10700 and gives 800
    // ms.
    const uint64_t from = std::max(saturatingAdd(current.lastFrameAt, 500), previous.at);
    if (now > from) stallMs = double(now - from);
  } else if (sourceFrames != 0) {
    stallMs = double(w);
  }
  double freezeDelta = 0;
  // The renderer's own freeze time is preferred; the WebRTC total stands in when it is not known
  // on both sides.
  if (auto d = growth(pl.renderFreezeSeconds, cl.renderFreezeSeconds)) {
    freezeDelta = *d;
  } else if (auto f = growth(pl.totalFreezesDuration, cl.totalFreezesDuration)) {
    freezeDelta = *f;
  }
  double frozenMs = 0;
  // Requires more than one source frame per 500 ms, so a nearly still source is not taken for a
  // freeze: an interval of 1500 ms needs 4 frames, as 3 only equal it.
  if (sourceFrames * 500 > w && forwarded > 0) {
    frozenMs = std::min(std::max(freezeDelta * 1000.0, stallMs), double(w));
  }

  const bool sourceLossLow = ce.source_loss_bp && *ce.source_loss_bp < 100;
  // A reported age decides alone; without one, a loss report added since the previous snapshot
  // counts as fresh.
  const bool lossFresh = ce.loss_age_ms ? *ce.loss_age_ms <= window
                                        : ce.loss_reports > pe.loss_reports;
  const bool dropsChanged = ce.local_drops != pe.local_drops;

  while (!intervals_.empty() && now >= intervals_.front().first &&
         now - intervals_.front().first >= kRttHistoryMs) {
    intervals_.pop_front();
  }
  // Starts from the current RTT, so with an empty history the rise test below cannot fire. With 40
  // as the lowest earlier RTT, one of 200 exceeds 40 + 150 and marks the network bad.
  uint64_t minRtt = rtt;
  for (const auto& entry : intervals_) minRtt = std::min(minRtt, entry.second);
  intervals_.emplace_back(now, rtt);

  const std::optional<double> decodeTime = growth(pl.totalDecodeTime, cl.totalDecodeTime);
  const std::optional<uint64_t> bytes = growth(pl.bytesReceived, cl.bytesReceived);
  const std::optional<uint64_t> packets = growth(pl.packetsReceived, cl.packetsReceived);
  // Arriving data, not shown frames, counts as progress; absent counters do not move the time.
  if ((bytes && *bytes > 0) || (packets && *packets > 0)) lastProgressAt_ = now;
  const bool noProgress = renderedKnown && now >= lastProgressAt_ && now - lastProgressAt_ >= window;
  const bool newFrame = previous.lastFrameAt < current.lastFrameAt;

  Sample s;
  s.generation = generation;
  s.sequence = ++outputCount_;
  s.at = now;
  s.rttMs = rtt;
  s.playbackBad = frozenMs > 0.2 * double(w) + 0.001;
  s.networkBad = sourceLossLow && !dropsChanged &&
                 ((lossFresh && forwarded >= 50 && ce.loss_bp &&
                   *ce.loss_bp > *ce.source_loss_bp) ||
                  rtt > saturatingAdd(minRtt, 150));
  // Blames the decoder when under 60% of the received frames were decoded and each took longer
  // than a frame lasts. With 30 received, 15 decoded and 0.9 s of decoding at 30 fps: 18 > 15, and
  // 0.06 s exceeds 0.033 s.
  if (decoded && received && *received >= 5 && 0.6 * double(*received) > double(*decoded) &&
      *decoded > 0 && decodeTime) {
    const double fps = ce.profile ? double(std::max<uint64_t>(ce.profile->fps, 1)) : 30.0;
    s.decoderLimited = *decodeTime / double(*decoded) > 1.0 / fps;
  }
  if (sourceFrames != 0) {
    s.eligible = forwarded > 0 && !dropsChanged && sourceLossLow;
    // Until a first frame has been shown, the silence is measured from the start of the stream.
    const uint64_t reference = current.lastFrameAt != 0 ? current.lastFrameAt : streamStartAt_;
    const bool longSilent = now >= reference && now - reference >= window;
    // Trouble before the leg (nothing forwarded, server drops, source loss high or unknown) or a
    // newly shown frame rules out a network stall.
    const bool excused = forwarded == 0 || dropsChanged || newFrame || !sourceLossLow;
    s.networkStalled = !excused && (noProgress || s.networkBad) && longSilent;
  }
  const bool localTrouble = dropsChanged || !newFrame || s.decoderLimited || s.playbackBad;
  // healthy demands a good network too, while playbackOk accepts networkBad as long as frames keep
  // flowing.
  s.healthy = !localTrouble && !s.networkBad;
  s.playbackOk = !localTrouble && !s.networkStalled;
  return s;
}

}  // namespace corvane::weaknet
