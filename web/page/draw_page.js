// Draws the page through a pen (the canvas's or the PDF writer's), in mm.
import {
  GRID_LEFT, GRID_TOP, GRID_WIDTH, GRID_HEIGHT, MINOR_BOX, MAJOR_BOX, CALIBRATION_WIDTH,
  LABEL_BOX_HEIGHT, LABEL_SIZE, PAGE_WIDTH, PAGE_HEIGHT, labelWidth,
} from './paper.js';

export const COLOURS = {
  paper: 'rgb(255,246,244)',
  minor: 'rgb(247,194,194)',
  major: 'rgb(224,107,107)',
  ink: 'rgb(13,13,20)',
  header: 'rgb(38,38,51)',
  beat: 'rgb(26,77,191)',
  reference: 'rgba(0,140,90,0.55)',
  caliper: 'rgb(200,60,0)',
};
const MINOR_WIDTH = 0.1;
const MAJOR_WIDTH = 0.22;
const TRACE_WIDTH = 0.3;
const REFERENCE_WIDTH = 0.6; // over the trace, wide enough to be seen beside it
const SAMPLE_RATE = 500;

function drawGrid(pen) {
  pen.fillRect(GRID_LEFT, GRID_TOP, GRID_WIDTH, GRID_HEIGHT, COLOURS.paper);
  const columns = Math.round(GRID_WIDTH / MINOR_BOX);
  const rows = Math.round(GRID_HEIGHT / MINOR_BOX);
  const perMajor = Math.round(MAJOR_BOX / MINOR_BOX);
  for (const major of [false, true]) {
    pen.beginPath();
    for (let i = 0; i <= columns; ++i) {
      if ((i % perMajor === 0) !== major) continue;
      pen.moveTo(GRID_LEFT + i * MINOR_BOX, GRID_TOP);
      pen.lineTo(GRID_LEFT + i * MINOR_BOX, GRID_TOP + GRID_HEIGHT);
    }
    for (let i = 0; i <= rows; ++i) {
      if ((i % perMajor === 0) !== major) continue;
      pen.moveTo(GRID_LEFT, GRID_TOP + i * MINOR_BOX);
      pen.lineTo(GRID_LEFT + GRID_WIDTH, GRID_TOP + i * MINOR_BOX);
    }
    pen.stroke(major ? COLOURS.major : COLOURS.minor, major ? MAJOR_WIDTH : MINOR_WIDTH);
  }
}

// 1 mV for 0.2 s at the page's gain and speed, standing on the row's baseline.
export function calibrationPulse(baseline, view) {
  const width = Math.min(0.2 * view.speed, CALIBRATION_WIDTH - 3.5);
  const x = GRID_LEFT + 1.5;
  return { x, width, top: baseline - view.gain, baseline };
}

function drawCalibration(pen, baseline, view) {
  const p = calibrationPulse(baseline, view);
  pen.beginPath();
  pen.moveTo(p.x, baseline);
  pen.lineTo(p.x + 1.5, baseline);
  pen.lineTo(p.x + 1.5, p.top);
  pen.lineTo(p.x + 1.5 + p.width, p.top);
  pen.lineTo(p.x + 1.5 + p.width, baseline);
  pen.lineTo(p.x + 3 + p.width, baseline);
  pen.stroke(COLOURS.ink, TRACE_WIDTH);
}

function drawTrace(pen, samples, first, last, cell, view, gain, colour, lift = 0, width = TRACE_WIDTH) {
  last = Math.min(last, samples.length);
  if (first >= last) return;
  const mmPerSample = view.speed / SAMPLE_RATE;
  const mmPerUnit = (view.microvoltsPerUnit / 1000) * gain;
  const start = cell.firstSecond * SAMPLE_RATE;
  pen.beginPath();
  for (let i = first; i < last; ++i) {
    const x = cell.left + (i - start) * mmPerSample;
    const y = cell.baseline - (samples[i] + lift) * mmPerUnit;
    if (i === first) pen.moveTo(x, y);
    else pen.lineTo(x, y);
  }
  pen.stroke(colour, width);
}

// The lead's reference beat over each beat that had it added back, where
// `offset` (samples) aligns the beat's start with the rhythm; only the part
// between the midpoints to the neighbouring beats, which it would cover.
function drawReferenceOverlay(pen, cell, view, record) {
  const reference = record.references[cell.lead];
  const offset = record.referenceOffsets[cell.lead];
  if (!reference || offset == null) return;
  const scaled = { ...view, microvoltsPerUnit: view.referenceMicrovoltsPerUnit };
  const beats = record.beats;
  beats.forEach((beat, i) => {
    if (!beat.reinserted) return;
    const start = beat.sample - offset;
    const from = i > 0 ? Math.ceil((beats[i - 1].sample + beat.sample) / 2) : start;
    const to = i + 1 < beats.length ? Math.floor((beat.sample + beats[i + 1].sample) / 2) : start + reference.length;
    const first = Math.max(0, cell.first - start, from - start);
    const last = Math.min(reference.length, cell.last - start, to - start);
    if (first >= last) return;
    const shifted = { ...cell, firstSecond: cell.firstSecond - start / SAMPLE_RATE };
    drawTrace(pen, reference, first, last, shifted, scaled, cell.gain, COLOURS.reference,
      referenceLift(record.leads[cell.lead], reference, start, from - start, to - start), REFERENCE_WIDTH);
  });
}

// The reference units that bring the reference beat to the rhythm's level
// over samples [first, last) of the reference (the rhythm is at half its unit).
function referenceLift(rhythm, reference, start, first, last) {
  first = Math.max(first, 0, -start);
  last = Math.min(last, reference.length, rhythm.length - start);
  let sum = 0;
  for (let j = first; j < last; ++j) sum += rhythm[start + j] / 2 - reference[j];
  return last > first ? sum / (last - first) : 0;
}

function drawBeatMarks(pen, cell, view, beats) {
  pen.beginPath();
  for (const beat of beats) {
    const seconds = beat.sample / SAMPLE_RATE;
    if (seconds < cell.firstSecond || seconds >= cell.firstSecond + cell.seconds) continue;
    const x = cell.left + (seconds - cell.firstSecond) * view.speed;
    pen.moveTo(x, cell.top + cell.height - 2);
    pen.lineTo(x, cell.top + cell.height - 0.4);
  }
  pen.stroke(COLOURS.beat, 0.4);
}

function drawHeader(pen, view, header, footer) {
  pen.text(header, GRID_LEFT, GRID_TOP - 9.5, 4.2, false, COLOURS.header, 'left', GRID_WIDTH);
  const scale = `${view.speed} mm/s   ${view.gain} mm/mV   500 Hz`;
  pen.text(scale, GRID_LEFT + GRID_WIDTH, GRID_TOP - 2.5, 3, false, COLOURS.header, 'right');
  pen.text(footer, GRID_LEFT, GRID_TOP - 2.5, 3, false, COLOURS.header, 'left', GRID_WIDTH - 60);
}

// record: { leads, references, referenceOffsets, beats, header, footer };
// layout: pageCells(view, leads); options: { beatMarks, referenceOverlay }.
export function drawPage(pen, view, record, layout, options) {
  pen.fillRect(0, 0, PAGE_WIDTH, PAGE_HEIGHT, 'rgb(255,255,255)');
  drawGrid(pen);
  drawHeader(pen, view, record.header, record.footer);
  pen.save();
  pen.clip(GRID_LEFT, GRID_TOP, GRID_WIDTH, GRID_HEIGHT);
  for (const baseline of layout.calibrationBaselines) drawCalibration(pen, baseline, view);
  layout.cells.forEach((cell) => {
    pen.save();
    pen.clip(cell.left, cell.top, cell.width, cell.height, { width: labelWidth(cell.label), height: LABEL_BOX_HEIGHT });
    drawTrace(pen, record.leads[cell.lead], cell.first, cell.last, cell, view, cell.gain, COLOURS.ink);
    if (options.referenceOverlay) drawReferenceOverlay(pen, cell, view, record);
    pen.restore();
    pen.text(cell.label, cell.left + 1.2, cell.top + 6, LABEL_SIZE, true, COLOURS.ink, 'left');
    if (options.beatMarks) drawBeatMarks(pen, cell, view, record.beats);
    if (cell.left > GRID_LEFT + CALIBRATION_WIDTH + 0.01 && cell.width < GRID_WIDTH - CALIBRATION_WIDTH - 0.01) {
      pen.beginPath();
      pen.moveTo(cell.left, cell.baseline - 2.5);
      pen.lineTo(cell.left, cell.baseline + 2.5);
      pen.stroke(COLOURS.ink, TRACE_WIDTH);
    }
  });
  pen.restore();
}

// A pen on a canvas whose transform maps mm to its pixels.
export class CanvasPen {
  constructor(context) {
    this.c = context;
    this.c.lineJoin = 'round';
    this.c.lineCap = 'round';
  }
  fillRect(x, y, w, h, colour) { this.c.fillStyle = colour; this.c.fillRect(x, y, w, h); }
  beginPath() { this.c.beginPath(); }
  moveTo(x, y) { this.c.moveTo(x, y); }
  lineTo(x, y) { this.c.lineTo(x, y); }
  stroke(colour, width) { this.c.strokeStyle = colour; this.c.lineWidth = width; this.c.stroke(); }
  save() { this.c.save(); }
  restore() { this.c.restore(); }
  // A rectangle, less a hole at its top left corner.
  clip(x, y, w, h, hole) {
    const path = new Path2D();
    path.rect(x, y, w, h);
    if (hole) path.rect(x, y, hole.width, hole.height);
    this.c.clip(path, 'evenodd');
  }
  text(text, x, y, size, bold, colour, align, maxWidth) {
    this.c.font = `${bold ? 'bold ' : ''}${size}px "DejaVu Sans", Arial, sans-serif`;
    this.c.fillStyle = colour;
    this.c.textAlign = align;
    let shown = text;
    if (maxWidth && this.c.measureText(shown).width > maxWidth) {
      while (shown && this.c.measureText(shown + '...').width > maxWidth) shown = shown.slice(0, -1);
      shown += '...';
    }
    this.c.fillText(shown, x, y);
  }
}
