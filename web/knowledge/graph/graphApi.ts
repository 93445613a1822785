// The graph call of the knowledge service.
import { request } from '../../core/api/request';
import { boundGraph, shapeGraph, type KnowledgeGraph } from './graphData';

export function fetchKnowledgeGraph(workspaceId: string): Promise<KnowledgeGraph> {
  return request('GET', `/api/knowledge/graph?workspaceId=${encodeURIComponent(workspaceId)}`, undefined, (reply) => {
    const graph = shapeGraph(reply);
    return graph && boundGraph(graph);
  });
}
