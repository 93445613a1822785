// 用量统计: today's and a range's figures, the daily activity, the per-model trend and the
// consumption per capability, always for the whole account. It starts afresh at every mount.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { messageOf } from '../../core/api/apiError';
import { shownName } from '../../core/display';
import { firstOf, LOAD_FAILED, LoadFailed, MoreNote } from '../lists/listStates';
import { DateRangePicker } from './DateRangePicker';
import { EChartView } from './EChartView';
import { UsageActivityChart, type ActivityView } from './UsageHeatmap';
import { fetchUsageDashboard, type UsageDashboardData, type UsageTotals } from './usageApi';
import { modelTrendOption } from './usageCharts';
import {
  USAGE_RANGES,
  cardCount,
  cardCredits,
  cardTokens,
  categoryRows,
  formatCount,
  formatCredits,
  formatTokensWan,
  usageRangeDates,
  type UsageRangeKey,
} from './usageFormat';
import '../styles/usage.css';

const INPUT_HINT = '含系统提示+工具定义+历史上下文，缓存命中按低价计费';

export function UsageMetricCard({ label, value, accent, hint }: { label: string; value: string; accent?: boolean; hint?: string }) {
  return (
    <div className={accent ? 'usage-card accent' : 'usage-card'}>
      <div className="usage-card-label">{label}</div>
      <div className="usage-card-value">
        <FigureText value={value} />
      </div>
      {hint && (
        <span className="usage-card-hint" aria-label={hint}>
          ?<span className="usage-card-tip" role="tooltip">{hint}</span>
        </span>
      )}
    </div>
  );
}

/** "15.6 万积分": the figure in the card's size, its unit smaller, so the two fit the card. */
function FigureText({ value }: { value: string }) {
  const space = value.indexOf(' ');
  if (space < 0) return <>{value}</>;
  return (
    <>
      {value.slice(0, space)}
      <span className="usage-card-unit">{value.slice(space)}</span>
    </>
  );
}

export function UsageSectionTitle({ title, right }: { title: string; right?: ReactNode }) {
  return (
    <div className="usage-section-title">
      <h4>{title}</h4>
      {right}
    </div>
  );
}

function Switch<K extends string | number>({ options, value, onSelect, label }: { options: readonly { key: K; label: string }[]; value: K; onSelect: (key: K) => void; label: string }) {
  return (
    <div className="usage-switch" role="group" aria-label={label}>
      {options.map((o) => (
        <button key={o.key} type="button" className={o.key === value ? 'usage-switch-btn active' : 'usage-switch-btn'} aria-pressed={o.key === value} onClick={() => onSelect(o.key)}>
          {o.label}
        </button>
      ))}
    </div>
  );
}

function Cards({ totals, first, credits, count }: { totals: UsageTotals; first: string; credits: string; count: string }) {
  return (
    <div className="usage-cards">
      <UsageMetricCard label={first} value={cardTokens(totals.totalTokens)} accent />
      <UsageMetricCard label="输入 Token" value={cardTokens(totals.inputTokens)} hint={INPUT_HINT} />
      <UsageMetricCard label="输出 Token" value={cardTokens(totals.outputTokens)} />
      <UsageMetricCard label={credits} value={cardCredits(totals.costTotal)} />
      <UsageMetricCard label={count} value={cardCount(totals.count)} />
    </div>
  );
}

const VIEWS = [
  { key: 'daily', label: '每日' },
  { key: 'weekly', label: '每周' },
  { key: 'cumulative', label: '累计' },
] as const;

/** Rows of the 能力消耗 table drawn at most; the rest are counted under it. */
export const CATEGORY_ROWS_SHOWN = 100;

const TREND_DAYS = [
  { key: 7, label: '近7日' },
  { key: 30, label: '近30日' },
] as const;

export function UsageDashboard() {
  const [data, setData] = useState<UsageDashboardData | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [rangeKey, setRangeKey] = useState<UsageRangeKey>('all');
  const [customStart, setCustomStart] = useState('');
  const [customEnd, setCustomEnd] = useState('');
  const [view, setView] = useState<ActivityView>('daily');
  const [trendDays, setTrendDays] = useState<7 | 30>(7);
  // Only the reply to the latest request counts; one for a range no longer chosen is dropped.
  const latest = useRef(0);

  const load = useCallback(async (key: UsageRangeKey, start: string, end: string) => {
    const ticket = ++latest.current;
    setError(null);
    const custom = key === 'all' && (start !== '' || end !== '');
    const interval = custom ? { start: start || undefined, end: end || undefined } : usageRangeDates(key);
    try {
      const reply = await fetchUsageDashboard(interval && (interval.start || interval.end) ? { start: interval.start, end: interval.end } : {});
      if (ticket !== latest.current) return;
      setData(reply);
    } catch (err) {
      if (ticket !== latest.current) return;
      setError(messageOf(err, LOAD_FAILED));
    }
    setLoading(false);
  }, []);

  useEffect(() => {
    void load('all', '', '');
    // Unmounting drops whatever is still on its way.
    return () => {
      latest.current += 1;
    };
  }, [load]);

  const reload = (key: UsageRangeKey, start: string, end: string) => {
    setLoading(true);
    void load(key, start, end);
  };

  const chooseRange = (key: UsageRangeKey) => {
    setRangeKey(key);
    setCustomStart('');
    setCustomEnd('');
    reload(key, '', '');
  };

  const pickDates = (start: string, end: string) => {
    setCustomStart(start);
    setCustomEnd(end);
    setRangeKey('all');
    reload('all', start, end);
  };

  const rows = useMemo(() => firstOf(data ? categoryRows(data.byCategory) : [], CATEGORY_ROWS_SHOWN), [data]);
  const trend = useMemo(() => (data ? data.trend.filter((p) => p.provider !== 'tool' && p.provider !== 'meeting') : []), [data]);
  const trendOption = useMemo(() => modelTrendOption(trend, trendDays), [trend, trendDays]);

  return (
    <div className="usage-dashboard">
      <div className="usage-header">
        <h3>用量统计</h3>
        {loading && data && <span className="spinner usage-spinner" aria-label="加载中" />}
        <button
          type="button"
          className={loading ? 'usage-refresh busy' : 'usage-refresh'}
          title="刷新"
          aria-label="刷新用量统计"
          onClick={() => reload(rangeKey, customStart, customEnd)}
        >
          <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
            <path d="M21 12a9 9 0 1 1-3-6.7L21 8" />
            <path d="M21 3v5h-5" />
          </svg>
        </button>
      </div>
      {!data ? (
        loading ? (
          <div className="usage-placeholder">
            <span className="spinner" />
            数据统计中，请稍后...
          </div>
        ) : (
          <LoadFailed text={error ?? LOAD_FAILED} onRetry={() => reload(rangeKey, customStart, customEnd)} />
        )
      ) : (
        <>
          {/* A failed reload keeps the figures it had and says so. */}
          {error !== null && !loading && <LoadFailed text={error} onRetry={() => reload(rangeKey, customStart, customEnd)} />}
          <UsageSectionTitle title="今日" />
          <Cards totals={data.today} first="消耗 Token" credits="积分消耗" count="请求次数" />
          <UsageSectionTitle title="累计" />
          <div className="usage-ranges">
            {USAGE_RANGES.map((r) => (
              <button key={r.key} type="button" className={r.key === rangeKey ? 'usage-chip active' : 'usage-chip'} aria-pressed={r.key === rangeKey} onClick={() => chooseRange(r.key)}>
                {r.label}
              </button>
            ))}
            <DateRangePicker start={customStart} end={customEnd} onChange={pickDates} />
          </div>
          <Cards totals={data.cumulative} first="累计 Token" credits="累计积分" count="累计请求" />
          <UsageSectionTitle title="Token 活动" right={<Switch options={VIEWS} value={view} onSelect={setView} label="活动视图" />} />
          <UsageActivityChart view={view} activity={data.activity} />
          {trend.length > 0 && (
            <section className="usage-more">
              <UsageSectionTitle title="Token 趋势" right={<Switch options={TREND_DAYS} value={trendDays} onSelect={setTrendDays} label="趋势天数" />} />
              <EChartView option={trendOption} height={230} />
              <p className="usage-caption">各模型每日 Token 消耗（万），点击图例可切换显示</p>
            </section>
          )}
          {rows.shown.length > 0 && (
            <section className="usage-more">
              <UsageSectionTitle title="能力消耗" />
              <div className="usage-table" role="table" aria-label="能力消耗">
                <div className="usage-row head" role="row">
                  <span role="columnheader">能力</span>
                  <span role="columnheader">次数</span>
                  <span role="columnheader">Token</span>
                  <span role="columnheader">积分</span>
                </div>
                {rows.shown.map((row) => (
                  <div key={row.key} className="usage-row" role="row" data-kind={row.kind}>
                    <span role="cell" className="usage-row-label" title={shownName(row.label, 200)}>
                      <i className="usage-dot" data-kind={row.kind} />
                      {shownName(row.label, 200)}
                    </span>
                    <span role="cell">{formatCount(row.count)}</span>
                    <span role="cell">{row.kind === 'llm' ? formatTokensWan(row.tokens) : '—'}</span>
                    <span role="cell" className="usage-row-credits">
                      {formatCredits(row.credits)}
                    </span>
                  </div>
                ))}
              </div>
              <MoreNote more={rows.more} what="项" />
            </section>
          )}
        </>
      )}
    </div>
  );
}
