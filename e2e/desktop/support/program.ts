// The pieces most files start and end the same way: the stand-in the program talks to, and the
// program under the driver with its main window.
import { createStandIn, type StandIn } from '../../../stand-in/src/server.ts';
import { StandInControl } from '../../support/standIn.ts';
import { standInPort, worksContentPort } from '../../support/testPort.ts';
import { endDriven, launchDriven, type Driven, type Geometry, type Profile, type Screen } from './desktop.ts';
import type { Session } from './webdriver.ts';

/** The stand-in on the port the program was built against, with its control routes; `works` also fixes the works' content port. */
export async function startStandIn(options: { works?: boolean } = {}): Promise<{ standIn: StandIn; service: StandInControl }> {
  const standIn = await createStandIn({
    port: standInPort(),
    ...(options.works ? { contentPort: worksContentPort() } : {}),
    host: '127.0.0.1',
    control: true,
  });
  return { standIn, service: new StandInControl(standIn.url) };
}

/** The program under the driver in `profile`, once its main window shows on `screen`. */
export async function launchWithWindow(profile: Profile, screen: Screen): Promise<{ driven: Driven; session: Session; main: Geometry & { id: string } }> {
  const driven = await launchDriven(profile);
  return { driven, session: driven.session, main: await screen.mainWindow(driven.pid) };
}

/** Ends the program, removes its profile and stops the stand-in. */
export async function endProgram(driven: Driven, profile: Profile, standIn: StandIn): Promise<void> {
  await endDriven(driven);
  profile.remove();
  await standIn.close();
}
