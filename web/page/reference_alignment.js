// Where each lead's reference beat sits on its rhythm: the shift (samples
// from the beat table's position back to the reference beat's first sample)
// that best matches the rhythm within WINDOW samples of the first few beats
// that had it added back, means removed. The reference is at twice the
// rhythm's unit.
const SEARCHED_BEATS = 3;
const WINDOW = 100; // samples either side of the beat's position: its QRS complex
const STRIDE = 2;

function windowCost(rhythm, reference, beat, offset) {
  const start = beat - offset;
  const from = Math.max(offset - WINDOW, 0, -start);
  const to = Math.min(offset + WINDOW, reference.length - 1, rhythm.length - 1 - start);
  let count = 0;
  let rhythmSum = 0;
  let referenceSum = 0;
  for (let j = from; j <= to; j += STRIDE) {
    rhythmSum += rhythm[start + j];
    referenceSum += 2 * reference[j];
    count += 1;
  }
  if (count < WINDOW / STRIDE) return null;
  const shift = (rhythmSum - referenceSum) / count;
  let cost = 0;
  for (let j = from; j <= to; j += STRIDE) {
    const d = rhythm[start + j] - 2 * reference[j] - shift;
    cost += d * d;
  }
  return { cost, count };
}

export function referenceOffsets(leads, references, beats) {
  const chosen = beats.filter((b) => b.reinserted).slice(0, SEARCHED_BEATS);
  return leads.map((rhythm, lead) => {
    const reference = references[lead];
    if (!reference || !chosen.length) return null;
    let best = null;
    let bestCost = Infinity;
    for (let offset = 0; offset < reference.length; ++offset) {
      let cost = 0;
      let count = 0;
      for (const beat of chosen) {
        const part = windowCost(rhythm, reference, beat.sample, offset);
        if (part) { cost += part.cost; count += part.count; }
      }
      if (count && cost / count < bestCost) {
        bestCost = cost / count;
        best = offset;
      }
    }
    return best;
  });
}
