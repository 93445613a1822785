// The Token 活动 block: the year's calendar heatmap, the weekly bars or the cumulative line.
import { useLayoutEffect, useMemo, useRef } from 'react';
import type { UsageDay } from './usageApi';
import { HEATMAP_COLORS, cumulativeTokensOption, heatmapLevel, heatmapModel, heatmapTooltip, weeklyTokensOption } from './usageCharts';
import { EChartView } from './EChartView';
import { formatCount } from './usageFormat';

export type ActivityView = 'daily' | 'weekly' | 'cumulative';

export function UsageHeatmap({ activity }: { activity: readonly UsageDay[] }) {
  const model = useMemo(() => heatmapModel(activity), [activity]);
  const strip = useRef<HTMLDivElement | null>(null);
  useLayoutEffect(() => {
    const element = strip.current;
    // The current week shows at the right end.
    if (element) element.scrollLeft = element.scrollWidth;
  }, [activity]);
  return (
    <div className="usage-heatmap">
      <div className="usage-heatmap-strip" ref={strip}>
        {model.columns.map((column, i) => (
          <div className="usage-heatmap-column" key={column[0]!.date}>
            <span className={model.monthLabels[i] ? 'usage-heatmap-month' : 'usage-heatmap-month blank'}>{model.monthLabels[i] ?? '·'}</span>
            {column.map((day) => {
              const level = heatmapLevel(day.tokens, model.maxTokens);
              return (
                <span
                  key={day.date}
                  className={level === null ? 'usage-heatmap-cell empty' : 'usage-heatmap-cell'}
                  data-date={day.date}
                  data-level={level ?? undefined}
                  title={heatmapTooltip(day, formatCount)}
                />
              );
            })}
          </div>
        ))}
      </div>
      <div className="usage-heatmap-legend">
        <span>少</span>
        <span className="usage-heatmap-cell empty" />
        {HEATMAP_COLORS.map((colour, level) => (
          <span key={colour} className="usage-heatmap-cell" data-level={level} />
        ))}
        <span>多（近一年，按天）</span>
      </div>
    </div>
  );
}

export function UsageActivityChart({ view, activity }: { view: ActivityView; activity: readonly UsageDay[] }) {
  const option = useMemo(
    () => (view === 'weekly' ? weeklyTokensOption(activity) : view === 'cumulative' ? cumulativeTokensOption(activity) : null),
    [view, activity],
  );
  if (option === null) return <UsageHeatmap activity={activity} />;
  return <EChartView option={option} height={200} />;
}
