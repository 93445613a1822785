// HEIC and HEIF are converted to JPEG before the web view sees them.

type HeicTo = typeof import('heic-to/csp');

let heicLoad: Promise<HeicTo> | undefined;

/** The converter is large (libheif) and loads on the first HEIC shown. The build without `eval` is
 *  the one the program's content policy admits. */
function loadHeicTo(): Promise<HeicTo> {
  heicLoad ??= import('heic-to/csp').catch((error: unknown) => {
    heicLoad = undefined;
    throw error;
  });
  return heicLoad;
}

export async function convertHeicToJpeg(blob: Blob): Promise<Blob> {
  const { heicTo } = await loadHeicTo();
  return heicTo({ blob, type: 'image/jpeg', quality: 0.8 });
}
