// Where each lead's reference beat sits on its rhythm: the shift (samples
// from the beat table's position back to the reference beat's first sample)
// that best matches the rhythm around the first few beats that had it added
// back, means removed. The reference is at twice the rhythm's unit.
const SEARCHED_BEATS = 3;
const STRIDE = 4; // samples of the reference compared, one in STRIDE

export function referenceOffsets(leads, references, beats) {
  const chosen = beats.filter((b) => b.reinserted).slice(0, SEARCHED_BEATS);
  return leads.map((rhythm, lead) => {
    const reference = references[lead];
    if (!reference || !chosen.length) return null;
    let mean = 0;
    for (let j = 0; j < reference.length; j += STRIDE) mean += 2 * reference[j];
    mean /= Math.ceil(reference.length / STRIDE);
    let best = null;
    let bestCost = Infinity;
    for (let offset = 0; offset < reference.length; ++offset) {
      let cost = 0;
      let compared = 0;
      for (const beat of chosen) {
        const start = beat.sample - offset;
        if (start < 0 || start + reference.length > rhythm.length) continue;
        let rhythmMean = 0;
        for (let j = 0; j < reference.length; j += STRIDE) rhythmMean += rhythm[start + j];
        rhythmMean /= Math.ceil(reference.length / STRIDE);
        for (let j = 0; j < reference.length; j += STRIDE) {
          const d = rhythm[start + j] - rhythmMean - (2 * reference[j] - mean);
          cost += d * d;
        }
        compared += 1;
      }
      if (compared && cost / compared < bestCost) {
        bestCost = cost / compared;
        best = offset;
      }
    }
    return best;
  });
}
