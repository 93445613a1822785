// One line of a reply's process block: a dot, the event's icon and its cleaned text.
import type { ComponentType, CSSProperties } from 'react';
import type { ProcessEvent } from '../../conversation';
import { BookOpenIcon, CapsuleIcon, CheckIcon, InfoIcon, LoaderIcon, StarIcon, WrenchIcon } from '../message/icons';
import { looksLikeFailure, summarizeEventContent } from './toolText';

export interface EventStyle {
  icon: ComponentType<{ size?: number; className?: string }>;
  /** A colour of its own, or "muted" for the theme's muted text. */
  color: string;
}

export const EVENT_STYLES: Readonly<Record<string, EventStyle>> = {
  tool_call: { icon: WrenchIcon, color: '#8b5cf6' },
  tool_result: { icon: CheckIcon, color: '#22c55e' },
  tool_progress: { icon: LoaderIcon, color: '#f59e0b' },
  skill_event: { icon: StarIcon, color: '#ec4899' },
  memory_event: { icon: CapsuleIcon, color: '#06b6d4' },
  knowledge_event: { icon: BookOpenIcon, color: '#14b8a6' },
};

export const OTHER_EVENT_STYLE: EventStyle = { icon: InfoIcon, color: 'muted' };

export function eventStyleFor(type: string): EventStyle {
  return Object.hasOwn(EVENT_STYLES, type) ? EVENT_STYLES[type] : OTHER_EVENT_STYLE;
}

const FAILURE_COLOR = '#ef4444';

type RowStyle = CSSProperties & { '--event-color'?: string; '--dot-color'?: string };

export function ProcessEventRow({ event }: { event: ProcessEvent }) {
  const text = summarizeEventContent(event.content);
  const style = eventStyleFor(event.type);
  const Icon = style.icon;
  const failed = looksLikeFailure(event.content);
  // The muted colour is the theme's, so it comes from the stylesheet's fallback.
  const colors: RowStyle = {};
  if (style.color !== 'muted') colors['--event-color'] = style.color;
  if (failed) colors['--dot-color'] = FAILURE_COLOR;
  return (
    <div className="process-event-row" data-failed={failed || undefined} style={colors}>
      <span className="process-event-dot" />
      <Icon size={11} className="process-event-icon" />
      <span className="process-event-text">{text}</span>
    </div>
  );
}
