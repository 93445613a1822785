// The compact, collapsible block of a streaming reply: what the agent thinks and which tools it runs.
import { useState } from 'react';
import type { ProcessEvent } from '../../conversation';
import { MarkdownContent } from '../../markdown';
import { ChevronDownIcon, ChevronRightIcon } from '../message/icons';
import '../styles/process.css';
import { ProcessEventRow } from './ProcessEventRow';
import { formatElapsed, redactInternalInfo } from './toolText';

export interface ProcessSectionProps {
  thinking?: string;
  events?: ProcessEvent[];
  elapsedSec?: number;
  /** The tool's own name as the service sent it ("bash"), not its label. */
  toolName?: string;
  limitSec?: number;
}

/** The amber part of the header while a tool has run for a while. */
export function elapsedText(elapsedSec: number, toolName?: string, limitSec?: number): string {
  const tool = toolName ? `${toolName} ` : '';
  const limit = limitSec && limitSec > 0 ? `（超时上限 ${Math.round(limitSec / 60)} 分钟）` : '';
  return `· ${tool}已运行 ${formatElapsed(elapsedSec)}${limit}`;
}

export function ProcessSection({ thinking, events, elapsedSec = 0, toolName, limitSec }: ProcessSectionProps) {
  const [expanded, setExpanded] = useState(false);
  const rows = events ?? [];
  const running = elapsedSec > 0;
  const hasThinking = typeof thinking === 'string' && thinking.trim() !== '';
  return (
    <div className="process-section">
      <button type="button" className="process-header" aria-expanded={expanded} onClick={() => setExpanded((open) => !open)}>
        <span className="spinner process-spinner" />
        <span className="process-label">{running ? '长时间执行中' : '执行中'}</span>
        {running && <span className="process-elapsed">{elapsedText(elapsedSec, toolName, limitSec)}</span>}
        {rows.length > 0 && <span className="process-steps">· {rows.length} 步</span>}
        <span className="process-chevron">{expanded ? <ChevronDownIcon size={14} /> : <ChevronRightIcon size={14} />}</span>
      </button>
      {expanded && (
        <div className="process-body app-scroll">
          {hasThinking && (
            <div className="process-thinking">
              <MarkdownContent content={redactInternalInfo(thinking)} />
            </div>
          )}
          <div className="process-rows">
            {rows.map((event, index) => (
              <ProcessEventRow key={index} event={event} />
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
