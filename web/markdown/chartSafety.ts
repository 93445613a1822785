// A chart option comes from the agent's text, and ECharts turns parts of an option into page markup
// (the HTML tooltip, the data view), style text, fetched images and opened addresses. What reaches
// ECharts here carries none of that: the tooltip is drawn on the canvas, the data view's texts are
// escaped, nothing names an image to fetch, and links are opened by the block, web addresses only.
import type { ChartOption } from './chartOption';

/** The web addresses a chart's clicks may open, found while the option was made safe. */
export interface ChartLinks {
  /** Per title of the option: its texts and the addresses of each. */
  titles: Array<{ text: unknown; link: string | null; subtext: unknown; sublink: string | null }>;
  /** Series whose nodes open their data item's `link` on a click (treemap, sunburst). */
  linkSeries: Set<number>;
}

export interface SafeChart {
  option: ChartOption;
  links: ChartLinks;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const asList = (value: unknown): unknown[] => (Array.isArray(value) ? value : value === undefined ? [] : [value]);

/** The address when it is an http(s) address with nothing blank or invisible in it, else null. */
export function webAddress(value: unknown): string | null {
  // eslint-disable-next-line no-control-regex -- control characters are what it refuses
  if (typeof value !== 'string' || !/^https?:\/\/[^\s\u0000-\u001f\u007f-\u009f]+$/i.test(value)) return null;
  try {
    const { protocol } = new URL(value);
    return protocol === 'http:' || protocol === 'https:' ? value : null;
  } catch {
    return null;
  }
}

// ECharts loads `image://…` symbols and icons; anything that holds an `image` address is a
// picture pattern, a rich-text background or an image element, all of which fetch it.
const IMAGE_SYMBOL = /^\s*image:\/\//i;
// A colour that the data view pastes into style text: a name, #hex, rgb(a) or hsl(a) of numbers.
const PLAIN_COLOUR = /^(?:[a-z]+|#[0-9a-f]{3,8}|(?:rgb|hsl)a?\([\d\s.,%deg/]*\))$/i;

const HTML_ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;' };
const escapeHtml = (text: string) => text.replace(/[&<>]/g, (c) => HTML_ESCAPES[c]);

const DROP = Symbol('drop');

interface Walk {
  inTooltip: boolean;
  /** Set when a node of the walked value opened links on a click. */
  found: { linkClick: boolean };
}

const walkOf = (key: string): Walk => ({ inTooltip: key === 'tooltip', found: { linkClick: false } });

function clean(value: unknown, key: string, walk: Walk): unknown {
  if (typeof value === 'string') {
    if (IMAGE_SYMBOL.test(value)) return DROP;
    // The tooltip is drawn as text: its line breaks, written for the HTML tooltip, become new lines.
    if (walk.inTooltip && key === 'formatter') return value.replace(/<br\s*\/?>/gi, '\n');
    return value;
  }
  if (Array.isArray(value)) {
    const items = value.map((item) => clean(item, key, walk));
    return items.filter((item) => item !== DROP);
  }
  if (!isObject(value)) return value;
  if (typeof value.image === 'string' || value.type === 'image') return DROP;
  const copy: Record<string, unknown> = {};
  for (const [name, item] of Object.entries(value)) {
    // Style text pasted into the page; and a key that would set the copy's prototype.
    if (name === 'extraCssText' || name === '__proto__') continue;
    if (name === 'nodeClick' && item === 'link') {
      walk.found.linkClick = true;
      copy[name] = false;
      continue;
    }
    const cleaned = clean(item, name, name === 'tooltip' && !walk.inTooltip ? { ...walk, inTooltip: true } : walk);
    if (cleaned !== DROP) copy[name] = cleaned;
  }
  return copy;
}

function cleanTitle(title: unknown, links: ChartLinks | null): unknown {
  const rest: Record<string, unknown> = isObject(title) ? { ...title } : {};
  const { link, sublink } = rest;
  for (const name of ['link', 'sublink', 'target', 'subtarget']) delete rest[name];
  if (links === null) return isObject(title) ? rest : title;
  const entry = { text: rest.text, link: webAddress(link), subtext: rest.subtext, sublink: webAddress(sublink) };
  // One entry for every title, so the list follows the titles' indexes.
  links.titles.push(entry);
  if (!isObject(title)) return title;
  // A title's clicks reach the block only as events.
  return entry.link !== null || entry.sublink !== null ? { ...rest, triggerEvent: true } : rest;
}

function cleanDataView(view: unknown): unknown {
  if (!isObject(view)) return view;
  const copy: Record<string, unknown> = { ...view };
  // The view's header and buttons are made from these as markup.
  if (Array.isArray(view.lang)) copy.lang = view.lang.map((text: unknown) => (typeof text === 'string' ? escapeHtml(text) : ''));
  else delete copy.lang;
  if (typeof view.title === 'string') copy.title = escapeHtml(view.title);
  else delete copy.title;
  for (const name of ['buttonColor', 'buttonTextColor']) {
    if (!(typeof view[name] === 'string' && PLAIN_COLOUR.test(view[name]))) delete copy[name];
  }
  return copy;
}

function cleanToolbox(toolbox: unknown): unknown {
  if (!isObject(toolbox) || !isObject(toolbox.feature) || toolbox.feature.dataView === undefined) return toolbox;
  return { ...toolbox, feature: { ...toolbox.feature, dataView: cleanDataView(toolbox.feature.dataView) } };
}

const mapList = (value: unknown, each: (item: unknown) => unknown) => (Array.isArray(value) ? value.map(each) : each(value));

/**
 * One level of option (the option itself, its base option, a timeline step, a media query's
 * option): its components' own rules, then every value. `links` is given for the level whose
 * titles and series the chart's events count from.
 */
function cleanLevel(level: Record<string, unknown>, links: ChartLinks | null): Record<string, unknown> {
  const copy: Record<string, unknown> = { ...level };
  if (copy.title !== undefined) copy.title = mapList(copy.title, (title) => cleanTitle(title, links));
  if (copy.toolbox !== undefined) copy.toolbox = mapList(copy.toolbox, cleanToolbox);
  // Drawn in the canvas, the tooltip is text: no markup, no style text, no element in the page.
  const tooltips = asList(copy.tooltip).filter(isObject).map((tooltip) => ({ ...tooltip, renderMode: 'richText' }));
  if (tooltips.length > 0) copy.tooltip = tooltips;
  else if (links !== null) copy.tooltip = { show: false, renderMode: 'richText' };
  else delete copy.tooltip;

  const result: Record<string, unknown> = {};
  for (const [name, value] of Object.entries(copy)) {
    if (name === '__proto__') continue;
    if (name === 'series' && links !== null) {
      const cleanSeries = (series: unknown, index: number) => {
        const walk = walkOf('series');
        const cleaned = clean(series, 'series', walk);
        if (walk.found.linkClick) links.linkSeries.add(index);
        return cleaned;
      };
      const series = Array.isArray(value) ? value.map(cleanSeries).filter((item) => item !== DROP) : cleanSeries(value, 0);
      if (series !== DROP) result.series = series;
      continue;
    }
    const cleaned = clean(value, name, walkOf(name));
    if (cleaned !== DROP) result[name] = cleaned;
  }
  return result;
}

/** The option with nothing that puts markup, style text, a fetch or a script address into the page. */
export function safeChartOption(option: ChartOption): SafeChart {
  const links: ChartLinks = { titles: [], linkSeries: new Set() };
  const { baseOption, options, media, ...rest } = option;
  // With a base option, ECharts reads the components from it and ignores the top level's.
  const base = isObject(baseOption);
  const result = cleanLevel(rest, base ? null : links);
  if (base) result.baseOption = cleanLevel(baseOption, links);
  if (Array.isArray(options)) result.options = options.filter(isObject).map((step) => cleanLevel(step, null));
  if (Array.isArray(media)) {
    result.media = media.filter(isObject).map(({ query, option: queryOption }) => ({ query, option: isObject(queryOption) ? cleanLevel(queryOption, null) : {} }));
  }
  return { option: result, links };
}

/** The web address a click on the chart opens, if any. */
export function clickedLink(links: ChartLinks, params: { componentType?: unknown; componentIndex?: unknown; seriesIndex?: unknown; data?: unknown; event?: unknown }): string | null {
  if (params.componentType === 'title' && typeof params.componentIndex === 'number') {
    const title = links.titles[params.componentIndex];
    if (title === undefined) return null;
    // The title's text and subtext share the event; the clicked element's text tells them apart.
    const target = isObject(params.event) ? params.event.target : undefined;
    const style = isObject(target) ? target.style : undefined;
    const text = isObject(style) ? style.text : undefined;
    const onSubtext = text !== undefined && text === title.subtext && text !== title.text;
    return onSubtext ? title.sublink : title.link;
  }
  if (params.componentType === 'series' && typeof params.seriesIndex === 'number' && links.linkSeries.has(params.seriesIndex)) {
    return isObject(params.data) ? webAddress(params.data.link) : null;
  }
  return null;
}
