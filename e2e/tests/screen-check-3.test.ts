// Every screen of the visual set, a quarter of them in this file (see support/screenCheck.ts).
import { screenCheck } from '../support/screenCheck.ts';

screenCheck(2, 4);
