// pixlore: GIF files checked as pixlor checks them, and their frames as
// browsers compose them, by libpixlore compiled to WebAssembly.

/** A GIF file: its bytes, a Blob or File, or a stream of its bytes, read piece by piece. */
export type GifInput =
  | Uint8Array
  | ArrayBuffer
  | ArrayBufferView
  | Blob
  | ReadableStream<Uint8Array>
  | AsyncIterable<Uint8Array>;

export interface CheckOptions {
  /** The JSON's "file" (default: the File's name, else "-"). */
  name?: string;
  /** Every warning counts as an error for the status and the verdict (pixlor --strict). */
  strict?: boolean;
  /** Ids left out of the findings, the counts and the status (pixlor --ignore). */
  ignore?: string | string[];
  /** Ids whose warnings count as errors (pixlor --error). */
  error?: string | string[];
  /** Past this many pixels (the canvas or an image), the error "over-limit" and nothing more is read (pixlor --max-pixels); 0 or none: no limit. */
  maxPixels?: number;
  /** The same past this many images (pixlor --max-frames). */
  maxFrames?: number;
  /** The same at the byte past this many (pixlor --max-bytes). */
  maxBytes?: number;
  /** List each colour table's entries (pixlor -j -d). */
  colors?: boolean;
  /** Leave out "blocks" (pixlor -j --brief). */
  brief?: boolean;
}

export type Severity = 'error' | 'warning';

export interface Finding {
  id: string;
  severity: Severity;
  offset: number;
  message: string;
}

export interface ColorTable {
  offset: number;
  entries: number;
  sorted: boolean;
  colors?: [number, number, number][];
}

/** A block of the file, by its "type", as pixlor(1) lists every key. */
export interface Block {
  type: 'image' | 'extension' | 'stray' | 'trailing_data' | 'trailer';
  offset: number;
  [key: string]: unknown;
}

/** What `pixlor -j` prints for a file: the object of its JSON line. */
export interface CheckResult {
  file: string;
  version: string | null;
  screen: {
    width: number;
    height: number;
    color_resolution: number;
    background_index: number;
    aspect_ratio: number;
    color_table: ColorTable | null;
  } | null;
  blocks?: Block[];
  summary: {
    images: number;
    loop_count: number | null;
    duration_cs: number;
    played_ms: number;
    comments: number;
    errors: number;
    warnings: number;
  };
  findings: Finding[];
  findings_omitted?: number;
  status: 0 | 1 | 2 | 3 | 4 | 5;
  verdict: 'ok' | 'flagged' | 'truncated' | 'rejected' | 'unreadable';
  bytes: number;
  pixlor: string;
}

/** One frame: the whole canvas as browsers show it once the image is drawn. */
export interface Frame {
  /** The image's number, from 1, and its descriptor's offset. */
  number: number;
  offset: number;
  /** The canvas's size, the same for every frame of a file. */
  width: number;
  height: number;
  /** width × height pixels, 4 bytes each (RGBA, not premultiplied): new ImageData(rgba, width, height). */
  rgba: Uint8ClampedArray;
  /** The same canvas with the pixels the data never reach marked in stripes of magenta and dark magenta; null when they reach all. */
  damage: Uint8ClampedArray | null;
  /** The image, as its descriptor places it. */
  left: number;
  top: number;
  image_width: number;
  image_height: number;
  /** Of the image's pixels, those its data reach. */
  pixels_shown: number;
  /** The graphic control's delay in hundredths of a second, -1 without one (browsers play 0, 1 and none as 100 ms). */
  delay_cs: number;
  disposal: number;
  transparent_index: number;
}

export interface FramesOptions {
  strict?: boolean;
  ignore?: string | string[];
  error?: string | string[];
  /** A canvas of more pixels is refused (default 64,000,000, as pixlor's --max-pixels). */
  maxPixels?: number;
  /** As check()'s: past this many images or bytes, "over-limit", and no frame after. */
  maxFrames?: number;
  maxBytes?: number;
  /** Each frame goes here instead of into the list; return false to stop. */
  onFrame?: (frame: Frame) => boolean | void;
}

export interface FramesResult {
  /** The canvas: the logical screen grown to hold the first image. */
  width: number;
  height: number;
  frames: Frame[];
  /** The frames with a damage map. */
  damaged: number;
  /** Where browsers stop reading the file, as pixlor --frames words it; "" when they read it all. */
  stopped: string;
  /** The file's status and verdict as pixlor --frames gives them; null when onFrame stopped. */
  status: 0 | 1 | 2 | 3 | 4 | 5 | null;
  verdict: string | null;
}

/** One change of a mended copy: a line of `pixlor --fix` (NAME:OFFSET: fixed: WHAT [ID]). */
export interface FixChange {
  /** In the file mended. */
  offset: number;
  /** False for an error the copy keeps ("not fixed"). */
  fixed: boolean;
  /** What the copy holds, or why the error is left, as pixlor --fix words it. */
  what: string;
  /** The finding's id ("lzw-short"). */
  id: string;
}

/** The copy's own check, as the last line of `pixlor --fix` gives it (the file's own for a file that is not a GIF). */
export interface FixSummary {
  status: 0 | 1 | 2 | 3 | 4 | 5;
  verdict: string;
  bytes: number;
  /** The signature and version as read ("GIF89a"), "" when not read. */
  version: string;
  width: number;
  height: number;
  images: number;
  played_ms: number;
  errors: number;
  warnings: number;
}

export interface FixResult {
  /** The mended copy's bytes; null for a file that is not a GIF. */
  copy: Uint8Array | null;
  changes: FixChange[];
  /** The exit status pixlor --fix gives the file: 0 the copy has no error, 4 it keeps one, 1 not a GIF. */
  status: 0 | 1 | 4;
  /** The copy's verdict ("ok", "flagged"; "rejected" for a file that is not a GIF). */
  verdict: string;
  summary: FixSummary;
}

/** Checks a GIF file: the line `pixlor -j` prints for it, byte for byte, with its newline. */
export function checkLine(input: GifInput, options?: CheckOptions): Promise<string>;

/**
 * Checks a GIF file: what JSON.parse makes of `pixlor -j`'s line for it.
 * Rejects with an Error in pixlor's words for a bad option, and with the
 * source's own error when it fails.
 */
export function check(input: GifInput, options?: CheckOptions): Promise<CheckResult>;

/** The frames of a GIF file as browsers compose them, as `pixlor --frames` draws them. */
export function frames(input: GifInput, options?: FramesOptions): Promise<FramesResult>;

/**
 * A mended copy of a GIF file, as `pixlor --fix` writes it, with its
 * changes. The file is held whole (the repair reads it twice): its bytes or
 * a Blob.
 */
export function fix(input: Uint8Array | ArrayBuffer | Blob): Promise<FixResult>;

/** The library's version ("1.2.0"). */
export function version(): Promise<string>;
