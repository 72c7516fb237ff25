// The library in WebAssembly, called as a host calls the DLL: a RecordContext
// in the module's memory (the record from offset 178, with room to grow), a
// WaveBlock, and the two exports efGetData and efSetData; of the rest of the
// module only its allocator, for the host's own blocks.
const CTX_WAVEBLOCK = 162;
const CTX_RECORD_LENGTH = 170;
const CTX_RECORD = 178;
const RECORD_GROWTH = 255;
export const WAVEBLOCK_SIZE = 302505;
export const ITEM = Object.freeze({ validity: 5000, decode: 3836, checksum: 5001 });
export const LEADS = 12;

export async function loadLibrary(loaderUrl = new URL('./ecgplug_wasm.mjs', import.meta.url)) {
  const { default: loadModule } = await import(loaderUrl.toString());
  return new Library(await loadModule());
}

export class Library {
  constructor(module) {
    this.module = module;
    this.waveBlock = module._malloc(WAVEBLOCK_SIZE);
  }

  get heap() { return this.module.HEAPU8; }

  // A host's copy of `bytes`; close() gives its memory back.
  open(bytes) {
    const size = CTX_RECORD + bytes.length + RECORD_GROWTH;
    const ctx = this.module._malloc(size);
    this.heap.fill(0, ctx, ctx + size);
    const view = new DataView(this.heap.buffer);
    view.setUint32(ctx + CTX_WAVEBLOCK, this.waveBlock, true);
    view.setInt32(ctx + CTX_RECORD_LENGTH, bytes.length, true);
    this.heap.set(bytes, ctx + CTX_RECORD);
    return new HostRecord(this, ctx, size);
  }
}

export class HostRecord {
  constructor(library, ctx, size) {
    this.library = library;
    this.ctx = ctx;
    this.size = size;
  }

  get module() { return this.library.module; }

  // The record's bytes as the library holds them now (after any "HDR" removal).
  bytes() {
    const view = new DataView(this.library.heap.buffer);
    const length = view.getInt32(this.ctx + CTX_RECORD_LENGTH, true);
    return this.library.heap.slice(this.ctx + CTX_RECORD, this.ctx + CTX_RECORD + length);
  }

  // efGetData with a null buffer: the item's size, 0 when it has no answer.
  sizeOf(item, index = 0) { return this.module._efGetData(this.ctx, item, index, 0, 0); }

  // efGetData into a buffer of `size` bytes (its size query's answer when not
  // given): the bytes delivered, or null when the item answers 0.
  read(item, index = 0, size = this.sizeOf(item, index)) {
    if (size <= 0) return null;
    const buffer = this.module._malloc(size);
    this.library.heap.fill(0, buffer, buffer + size);
    const answer = this.module._efGetData(this.ctx, item, index, buffer, size);
    const bytes = answer > 0 ? this.library.heap.slice(buffer, buffer + Math.min(answer, size)) : null;
    this.module._free(buffer);
    return bytes;
  }

  valid() { return this.module._efGetData(this.ctx, ITEM.validity, 0, 0, 0) === 1; }

  // Item 3836: the waveforms into the WaveBlock; true when they decode.
  decode() {
    const wave = this.library.waveBlock;
    return this.module._efGetData(this.ctx, ITEM.decode, 0, wave, WAVEBLOCK_SIZE) === WAVEBLOCK_SIZE;
  }

  // Items 3700-3711 and 3730-3741, after decode(): signed 16-bit samples.
  rhythmLead(lead) { return samplesOf(this.read(3700 + lead)); }
  referenceBeat(lead) { return samplesOf(this.read(3730 + lead)); }

  // Item 5001 on a copy: the checksum the record's bytes call for, or null.
  recomputedChecksum() {
    const copy = this.library.open(this.bytes());
    try {
      const answer = this.module._efSetData(copy.ctx, ITEM.checksum, 0, 0, 0);
      const bytes = copy.bytes();
      return answer > 0 && bytes.length >= 22 ? (bytes[20] << 8) | bytes[21] : null;
    } finally {
      copy.close();
    }
  }

  close() {
    if (this.ctx) this.module._free(this.ctx);
    this.ctx = 0;
  }
}

function samplesOf(bytes) {
  if (!bytes) return null;
  return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.byteLength >> 1).slice();
}
