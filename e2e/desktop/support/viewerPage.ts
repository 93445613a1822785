// The preview engine's check page inside the program, for the tests that show files through it.
import { openViewCheckPage } from './checks.ts';

/** Starts the program in a fresh profile and opens the viewer's check page in it. */
export const openViewerInProgram = () => openViewCheckPage('viewer.html', '__viewerChecks');
