// The knowledge base and works screen's entry. Each panel is its own chunk, fetched when the chat
// page first opens it.
import { lazy } from 'react';

export type { KnowledgePanelProps } from './KnowledgePanel';
export type { ArtifactsPanelProps } from './works/ArtifactsPanel';

export const KnowledgePanel = lazy(() => import('./KnowledgePanel').then((m) => ({ default: m.KnowledgePanel })));
export const ArtifactsPanel = lazy(() => import('./works/ArtifactsPanel').then((m) => ({ default: m.ArtifactsPanel })));
// The graph's canvas library comes with the view, when the 知识图谱 tab first shows.
export const KnowledgeGraphView = lazy(() => import('./graph/KnowledgeGraphView').then((m) => ({ default: m.KnowledgeGraphView })));
