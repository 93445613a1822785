import type { MediaHeaderInfo } from './header';
import { createInfoItem } from '../utils';

const item = (label: string, value: string) => createInfoItem('qvw-media-info-item', label, value);

export function createMediaInfoPanel(info: MediaHeaderInfo): HTMLDivElement {
  const panel = document.createElement('div');
  panel.className = 'qvw-media-info';
  panel.append(item('格式', info.format));
  if (info.codec) panel.append(item('编码', info.codec));
  if (info.width && info.height) panel.append(item('尺寸', `${info.width} x ${info.height}px`));
  if (info.duration) panel.append(item('时长', info.duration));
  if (info.bitrate) panel.append(item('码率', info.bitrate));
  if (info.tracks !== undefined) panel.append(item('轨道', String(info.tracks)));
  if (info.variants !== undefined) panel.append(item('变体', String(info.variants)));
  if (info.segments !== undefined) panel.append(item('片段', String(info.segments)));
  if (info.note) panel.append(item('说明', info.note));
  return panel;
}
