// Calipers on one cell: two points in time and amplitude, snapped to a beat
// mark within SNAP_MM, read as ms, the heart rate of the interval and uV;
// march-out repeats the interval across the cell.
import { pointInCell } from './paper.js';

const SNAP_MM = 1.5;
const SAMPLE_RATE = 500;

// The point of a cell under (x, y) mm: time on a sample, or on a beat mark nearby.
export function caliperPoint(cell, view, beats, x, y) {
  const p = pointInCell(cell, view, x, y);
  let sample = Math.round(p.seconds * SAMPLE_RATE);
  let snapped = false;
  for (const beat of beats) {
    const mm = Math.abs(beat.sample - p.seconds * SAMPLE_RATE) * (view.speed / SAMPLE_RATE);
    if (mm <= SNAP_MM && (!snapped || Math.abs(beat.sample - p.seconds * SAMPLE_RATE) < Math.abs(sample - p.seconds * SAMPLE_RATE))) {
      sample = beat.sample;
      snapped = true;
    }
  }
  return { sample, microvolts: p.microvolts, snapped };
}

export function caliperReading(caliper) {
  const milliseconds = Math.abs(caliper.end.sample - caliper.start.sample) * (1000 / SAMPLE_RATE);
  return {
    milliseconds,
    beatsPerMinute: milliseconds > 0 ? 60000 / milliseconds : null,
    microvolts: caliper.end.microvolts - caliper.start.microvolts,
  };
}

export function readingText(reading) {
  const rate = reading.beatsPerMinute ? `${reading.beatsPerMinute.toFixed(1)} /min` : '-';
  return `Δt ${reading.milliseconds} ms   rate ${rate}   Δ ${Math.round(reading.microvolts)} µV`;
}

const xOf = (cell, view, sample) => cell.left + (sample / SAMPLE_RATE - cell.firstSecond) * view.speed;
const yOf = (cell, microvolts) => cell.baseline - (microvolts / 1000) * cell.gain;

// Draws on a canvas context whose transform maps mm.
export function drawCaliper(c, caliper, view, marchOut, colour) {
  const cell = caliper.cell;
  const x0 = xOf(cell, view, caliper.start.sample);
  const x1 = xOf(cell, view, caliper.end.sample);
  const y0 = yOf(cell, caliper.start.microvolts);
  const y1 = yOf(cell, caliper.end.microvolts);
  c.save();
  c.beginPath();
  c.rect(cell.left, cell.top, cell.width, cell.height);
  c.clip();
  c.strokeStyle = colour;
  c.lineWidth = 0.25;
  c.beginPath();
  for (const x of [x0, x1]) { c.moveTo(x, cell.top); c.lineTo(x, cell.top + cell.height); }
  for (const y of [y0, y1]) { c.moveTo(Math.min(x0, x1) - 2, y); c.lineTo(Math.max(x0, x1) + 2, y); }
  c.stroke();
  const step = Math.abs(x1 - x0);
  if (marchOut && step > 0.5) {
    c.setLineDash([0.8, 0.8]);
    c.beginPath();
    const from = Math.min(x0, x1);
    for (let x = from - step; x >= cell.left; x -= step) { c.moveTo(x, cell.top); c.lineTo(x, cell.top + cell.height); }
    for (let x = from + 2 * step; x <= cell.left + cell.width; x += step) { c.moveTo(x, cell.top); c.lineTo(x, cell.top + cell.height); }
    c.stroke();
  }
  c.restore();
}
