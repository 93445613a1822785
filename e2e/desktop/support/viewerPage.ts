// The preview engine's check page inside the program, for the tests that show files through it.
import { PageProfile } from './checks.ts';
import { launchDriven, type Driven } from './desktop.ts';
import { waitFor } from './webdriver.ts';

const VIEWER_PAGE = 'vytapp://app/checks/viewer.html';

/** Starts the program in a fresh profile and opens the viewer's check page in it. */
export async function openViewerInProgram(): Promise<{ profile: PageProfile; driven: Driven }> {
  const profile = new PageProfile();
  const driven = await launchDriven(profile);
  const { session } = driven;
  // The application's own page loads first, as at every start.
  await waitFor('the sign-in form', () => session.find('input[placeholder="请输入账号"]'), 30000);
  await session.navigate(VIEWER_PAGE);
  await waitFor('the viewer check page', () => session.execute<boolean>('return window.__viewerChecks !== undefined'));
  return { profile, driven };
}
