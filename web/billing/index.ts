// The member center's entry: the panel is its own chunk, fetched the first time the chat page opens it.
import { lazy } from 'react';

export type { MemberCenterProps } from './MemberCenter';

export const MemberCenter = lazy(() => import('./MemberCenter').then((m) => ({ default: m.MemberCenter })));
