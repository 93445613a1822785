// The preview views' check page inside the program, for the tests that open files through it.
import { openViewCheckPage } from './checks.ts';

/** Starts the program in a fresh profile and opens the preview check page in it. */
export const openPreviewInProgram = () => openViewCheckPage('preview.html', '__previewChecks');
