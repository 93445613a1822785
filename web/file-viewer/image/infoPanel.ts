import type { ImageHeaderInfo } from './header';
import { inspectImageHeader } from './header';
import { createInfoItem } from '../utils';

const item = (label: string, value: string) => createInfoItem('qvw-image-info-item', label, value);

export function buildImageInfoPanel(info: ImageHeaderInfo): HTMLDivElement {
  const panel = document.createElement('div');
  panel.className = 'qvw-image-info';
  panel.append(item('格式', info.format));
  if (info.width && info.height) panel.append(item('尺寸', `${info.width} x ${info.height}px`));
  if (info.bitDepth) panel.append(item('位深', info.bitDepth));
  if (info.color) panel.append(item('颜色', info.color));
  if (info.frames !== undefined) panel.append(item('帧', String(info.frames)));
  if (info.count !== undefined) panel.append(item('图像', String(info.count)));
  if (info.note) panel.append(item('说明', info.note));
  return panel;
}

export function createImageInfoPanel(
  bytes: ArrayBuffer | ArrayBufferView,
  extension: string,
  mimeType: string,
  name: string,
): HTMLDivElement {
  return buildImageInfoPanel(inspectImageHeader(bytes, extension, mimeType, name));
}
