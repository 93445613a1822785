// The preview views' check page inside the program, for the tests that open files through it.
import { PageProfile } from './checks.ts';
import { launchDriven, type Driven } from './desktop.ts';
import { waitFor } from './webdriver.ts';

const PREVIEW_PAGE = 'vytapp://app/checks/preview.html';

/** Starts the program in a fresh profile and opens the preview check page in it. */
export async function openPreviewInProgram(): Promise<{ profile: PageProfile; driven: Driven }> {
  const profile = new PageProfile();
  const driven = await launchDriven(profile);
  const { session } = driven;
  // The application's own page loads first, as at every start.
  await waitFor('the sign-in form', () => session.find('input[placeholder="请输入账号"]'), 30000);
  await session.navigate(PREVIEW_PAGE);
  await waitFor('the preview check page', () => session.execute<boolean>('return window.__previewChecks !== undefined'));
  return { profile, driven };
}
