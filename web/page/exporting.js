// The page as PNG (drawn afresh at 300 dpi) and PDF (vectors), the decoded
// signal as CSV in the columns of `ecgplug decode`: time (s), the twelve leads in
// reading order, in microvolts. Files are made in the page and saved by the
// browser.
import { PAGE_WIDTH, PAGE_HEIGHT, LEAD_NAMES, READING_ORDER } from './paper.js';
import { drawPage, CanvasPen } from './draw_page.js';
import { PdfPen } from './pdf_pen.js';

const PNG_DOTS_PER_MM = 300 / 25.4;

export function save(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

export function pngBlob(view, record, layout, options) {
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(PAGE_WIDTH * PNG_DOTS_PER_MM);
  canvas.height = Math.round(PAGE_HEIGHT * PNG_DOTS_PER_MM);
  const context = canvas.getContext('2d');
  context.setTransform(PNG_DOTS_PER_MM, 0, 0, PNG_DOTS_PER_MM, 0, 0);
  drawPage(new CanvasPen(context), view, record, layout, options);
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
}

export function pdfBlob(view, record, layout, options) {
  const pen = new PdfPen();
  drawPage(pen, view, record, layout, options);
  return pen.bytes();
}

export function csvText(leads, microvoltsPerUnit) {
  // The header names carry the units, as `ecgplug decode` writes them.
  const lines = ['time (s),' + READING_ORDER.map((k) => `${LEAD_NAMES[k]} (uV)`).join(',')];
  const count = leads[0].length;
  for (let i = 0; i < count; ++i) {
    const row = [(i / 500).toFixed(3)];
    for (const k of READING_ORDER) row.push(String(leads[k][i] * microvoltsPerUnit));
    lines.push(row.join(','));
  }
  return lines.join('\n') + '\n';
}
