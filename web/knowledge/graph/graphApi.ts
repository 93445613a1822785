// The graph call of the knowledge service.
import { request } from '../../core/api/request';
import { runInSlices } from '../../core/api/slices';
import { boundGraphSteps, shapeGraphSteps, type KnowledgeGraph } from './graphData';

/**
 * The workspace's graph, checked and cut to what the view draws in slices that let the page go
 * between them: a reply of 20,000 nodes was one task of a few hundred milliseconds.
 */
export function fetchKnowledgeGraph(workspaceId: string): Promise<KnowledgeGraph> {
  return request('GET', `/api/knowledge/graph?workspaceId=${encodeURIComponent(workspaceId)}`, undefined, (reply) =>
    runInSlices(
      (function* () {
        const graph = yield* shapeGraphSteps(reply);
        return graph && (yield* boundGraphSteps(graph));
      })(),
    ),
  );
}
