// The 12-lead page as the tool prints it, in millimetres from the page's top
// left corner: A4 landscape, a 260 x 180 mm grid of 1 mm and 5 mm boxes, 3 x 4
// leads with a lead II rhythm strip (or 6 x 2, 12 x 1, or one lead across the
// whole grid), a 1 mV calibration pulse per row, and cells that draw a lead at
// half gain when it would leave them.
export const PAGE_WIDTH = 297;
export const PAGE_HEIGHT = 210;
export const GRID_LEFT = 18.5;
export const GRID_TOP = 22;
export const GRID_WIDTH = 260;
export const GRID_HEIGHT = 180;
export const MINOR_BOX = 1;
export const MAJOR_BOX = 5;
export const CALIBRATION_WIDTH = 10;
export const TRACE_LEFT = GRID_LEFT + CALIBRATION_WIDTH;
export const STRIP_SECONDS = 10;
export const LABEL_SIZE = 4;
export const LABEL_BOX_HEIGHT = 7.5;
const ROW_HEIGHT_3X4 = GRID_HEIGHT / 4;
const BASELINE_BELOW_ROW_TOP = 25;
const RHYTHM_LEAD = 1; // II
const SAMPLE_RATE = 500;

// Reading order names of the WaveBlock positions.
export const LEAD_NAMES = ['I', 'II', 'V1', 'V2', 'V3', 'V4', 'V5', 'V6', 'III', 'aVR', 'aVL', 'aVF'];
export const READING_ORDER = [0, 1, 8, 9, 10, 11, 2, 3, 4, 5, 6, 7];

export const LAYOUTS = {
  '3x4': { rows: 3, columns: 4, strip: true },
  '6x2': { rows: 6, columns: 2, strip: false },
  '12x1': { rows: 12, columns: 1, strip: false },
  single: { rows: 1, columns: 1, strip: false },
};

function standardCellLeads(layout) {
  if (layout.columns === 4) return [0, 1, 8, 9, 10, 11, 2, 3, 4, 5, 6, 7];
  return READING_ORDER;
}

// An estimate of a bold sans label's width in mm, as the label box needs it.
export const labelWidth = (text) => 1.2 + text.length * LABEL_SIZE * 0.62 + 1.0;

function reach(samples, first, last, mmPerUnit) {
  let up = 0;
  let down = 0;
  last = Math.min(last, samples.length);
  for (let i = first; i < last; ++i) {
    up = Math.max(up, samples[i] * mmPerUnit);
    down = Math.max(down, -samples[i] * mmPerUnit);
  }
  return [up, down];
}

const sampleAt = (seconds) => Math.max(0, Math.round(seconds * SAMPLE_RATE));

// Where every cell lies, which lead and stretch of time it shows, at which gain.
// view: { layout, lead (for single), speed mm/s, gain mm/mV, fromSeconds,
// microvoltsPerUnit }; leads: 12 Int16Arrays by WaveBlock position.
export function pageCells(view, leads) {
  const layout = LAYOUTS[view.layout];
  const bands = layout.rows + (layout.strip ? 1 : 0);
  const rowHeight = GRID_HEIGHT / bands;
  const baselineBelowTop = layout.rows === 1 ? rowHeight / 2 : rowHeight * (BASELINE_BELOW_ROW_TOP / ROW_HEIGHT_3X4);
  const traceWidth = GRID_WIDTH - CALIBRATION_WIDTH;
  const columnWidth = traceWidth / layout.columns;
  // As the tool's page for the whole 10 s; moved on in time, the columns keep
  // their seconds (the paper its speed) and the strip ends where the samples do.
  const span = STRIP_SECONDS;
  const columnSeconds = Math.min(columnWidth / view.speed, span / layout.columns);
  const cellLeads = view.layout === 'single' ? [view.lead] : standardCellLeads(layout);
  const rows = [];
  const cells = [];
  const add = (lead, left, top, width, firstSecond, seconds, joinNext) => {
    const cell = { lead, left, top, width, height: rowHeight, baseline: top + baselineBelowTop, firstSecond, seconds };
    cell.first = sampleAt(firstSecond);
    cell.last = sampleAt(firstSecond + seconds) + (joinNext ? 1 : 0);
    cell.gain = cellGain(view, leads[lead], cell);
    cell.label = LEAD_NAMES[lead] + (cell.gain < view.gain ? ' \u00d7\u00bd' : '');
    cells.push(cell);
  };
  for (let row = 0; row < layout.rows; ++row) {
    const top = GRID_TOP + row * rowHeight;
    rows.push(top + baselineBelowTop);
    for (let column = 0; column < layout.columns; ++column) {
      const index = column * layout.rows + row;
      if (index >= cellLeads.length) continue;
      add(cellLeads[index], TRACE_LEFT + column * columnWidth, top, columnWidth,
        view.fromSeconds + column * columnSeconds, columnSeconds, column + 1 < layout.columns);
    }
  }
  if (layout.strip) {
    const top = GRID_TOP + layout.rows * rowHeight;
    rows.push(top + baselineBelowTop);
    add(RHYTHM_LEAD, TRACE_LEFT, top, traceWidth, view.fromSeconds, Math.min(traceWidth / view.speed, span), false);
  }
  return { cells, calibrationBaselines: rows };
}

function cellGain(view, samples, cell) {
  const boxWidth = labelWidth(LEAD_NAMES[cell.lead] + ' \u00d7\u00bd');
  const labelSamples = Math.ceil((boxWidth / view.speed) * SAMPLE_RATE) + 1;
  const above = cell.baseline - cell.top;
  const below = cell.top + cell.height - cell.baseline;
  const mmPerUnit = (view.microvoltsPerUnit / 1000) * view.gain;
  const labelEnd = Math.min(cell.last, cell.first + labelSamples);
  const [upUnderLabel, downUnderLabel] = reach(samples, cell.first, labelEnd, mmPerUnit);
  const [up, down] = reach(samples, labelEnd, cell.last, mmPerUnit);
  const fits = upUnderLabel <= above - LABEL_BOX_HEIGHT && up <= above && Math.max(down, downUnderLabel) <= below;
  return fits ? view.gain : view.gain / 2;
}

// The cell under a point of the page (mm), or null.
export function cellAt(cells, x, y) {
  return cells.find((c) => x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height) || null;
}

// Time (s) and amplitude (uV) at a point of a cell.
export function pointInCell(cell, view, x, y) {
  return {
    seconds: cell.firstSecond + (x - cell.left) / view.speed,
    microvolts: ((cell.baseline - y) / cell.gain) * 1000,
  };
}
