// Recordings as files: one saved from the page, one read from a file chosen
// or dropped.
export const RECORDING_SIZE_LIMIT = 64 * 1024 * 1024; // the lab's: larger files are refused

export function saveFile(name, text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The bytes of a recording's file, or throws with the reason. As the lab, a
// file over the limit is refused: reading one byte past the limit is enough
// for the reader to say so.
export async function readRecording(file) {
  return new Uint8Array(await file.slice(0, RECORDING_SIZE_LIMIT + 1).arrayBuffer());
}
