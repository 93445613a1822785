// The about tab's links: GET /api/about-links answers the published list, built on the address the
// client used, so every link points at the service's own host. A control route replaces the reply
// with anything a test wants the client to read (an empty list, three links, not a list at all).
// The routes are in routes/about.ts.

/** The published list: label and path, in display order. */
export const ABOUT_LINK_PATHS: readonly { label: string; path: string }[] = [
  { label: '更新日志', path: '/docs/changelog' },
  { label: '特色功能介绍', path: '/docs/features' },
  { label: '最佳实践', path: '/docs/best-practices' },
  { label: '获取最新客户端', path: '/download' },
  { label: '用户协议', path: '/docs/terms' },
  { label: '隐私政策', path: '/docs/privacy' },
  { label: '开源组件声明', path: '/docs/oss' },
];

export class AboutLinks {
  /** The reply a test set, sent as it is; undefined: the published list. */
  override: { value: unknown } | null = null;

  clear(): void {
    this.override = null;
  }
}
