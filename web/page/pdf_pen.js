// A pen that writes the page as a one-page vector PDF (A4 landscape, drawn in
// mm with y downwards, texts in the standard Helvetica fonts).
import { PAGE_WIDTH, PAGE_HEIGHT } from './paper.js';

const POINTS_PER_MM = 72 / 25.4;
const f = (n) => (Math.round(n * 1000) / 1000).toString();

function rgbOf(colour) {
  const [r, g, b] = colour.match(/[\d.]+/g).map(Number);
  return `${f(r / 255)} ${f(g / 255)} ${f(b / 255)}`;
}

// A text in the fonts' WinAnsi encoding, as a PDF string.
function pdfString(text) {
  let out = '';
  for (const ch of text) {
    const code = ch.codePointAt(0);
    const byte = code < 256 ? code : 63; // '?'
    const c = String.fromCharCode(byte);
    out += c === '(' || c === ')' || c === '\\' ? '\\' + c : c;
  }
  return `(${out})`;
}

export class PdfPen {
  constructor() {
    const k = f(POINTS_PER_MM);
    this.ops = [`${k} 0 0 -${k} 0 ${f(PAGE_HEIGHT * POINTS_PER_MM)} cm`, '1 J 1 j'];
  }
  fillRect(x, y, w, h, colour) { this.ops.push(`${rgbOf(colour)} rg ${f(x)} ${f(y)} ${f(w)} ${f(h)} re f`); }
  beginPath() { this.path = []; }
  moveTo(x, y) { this.path.push(`${f(x)} ${f(y)} m`); }
  lineTo(x, y) { this.path.push(`${f(x)} ${f(y)} l`); }
  stroke(colour, width) {
    if (this.path.length) this.ops.push(`${rgbOf(colour)} RG ${f(width)} w`, this.path.join('\n'), 'S');
    this.path = [];
  }
  save() { this.ops.push('q'); }
  restore() { this.ops.push('Q'); }
  clip(x, y, w, h, hole) {
    let path = `${f(x)} ${f(y)} ${f(w)} ${f(h)} re`;
    if (hole) path += ` ${f(x)} ${f(y)} ${f(hole.width)} ${f(hole.height)} re`;
    this.ops.push(`${path} W* n`);
  }
  text(text, x, y, size, bold, colour, align, maxWidth) {
    const width = (t) => t.length * size * 0.52;
    let shown = text;
    if (maxWidth && width(shown) > maxWidth) {
      while (shown && width(shown + '...') > maxWidth) shown = shown.slice(0, -1);
      shown += '...';
    }
    const left = align === 'right' ? x - width(shown) : x;
    this.ops.push(`BT ${rgbOf(colour)} rg /${bold ? 'F2' : 'F1'} ${f(size)} Tf 1 0 0 -1 ${f(left)} ${f(y)} Tm ` +
      `${pdfString(shown)} Tj ET`);
  }

  // The finished file's bytes; the page's drawing deflated where the browser can.
  async bytes() {
    const content = new TextEncoder().encode(this.ops.join('\n'));
    let stream = content;
    let filter = '';
    if (typeof CompressionStream === 'function') {
      const compressed = new Blob([content]).stream().pipeThrough(new CompressionStream('deflate'));
      stream = new Uint8Array(await new Response(compressed).arrayBuffer());
      filter = ' /Filter /FlateDecode';
    }
    const width = f(PAGE_WIDTH * POINTS_PER_MM);
    const height = f(PAGE_HEIGHT * POINTS_PER_MM);
    const objects = [
      '<< /Type /Catalog /Pages 2 0 R >>',
      '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}] /Contents 4 0 R ` +
        '/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>',
      null,
      '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
      '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>',
    ];
    const latin1 = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff);
    const parts = [latin1('%PDF-1.4\n%\xe2\xe3\xcf\xd3\n')];
    let length = parts[0].length;
    const offsets = [];
    const push = (bytes) => { parts.push(bytes); length += bytes.length; };
    objects.forEach((body, i) => {
      offsets.push(length);
      if (body === null) {
        push(latin1(`${i + 1} 0 obj\n<< /Length ${stream.length}${filter} >>\nstream\n`));
        push(stream);
        push(latin1('\nendstream\nendobj\n'));
      } else {
        push(latin1(`${i + 1} 0 obj\n${body}\nendobj\n`));
      }
    });
    const xref = length;
    let table = `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
    for (const offset of offsets) table += `${String(offset).padStart(10, '0')} 00000 n \n`;
    table += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
    push(latin1(table));
    return new Blob(parts, { type: 'application/pdf' });
  }
}
