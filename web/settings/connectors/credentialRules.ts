// What the credential forms decide before anything is sent: labels of platforms and statuses, the
// fields an add collects (templates first, then the custom rows), what an overwrite sends, and the
// prompts handed to the agent.
import type { FieldTemplate, PlatformCredential } from './credentialsApi';

export const PLATFORM_NAMES: Record<string, string> = {
  wechat_mp: '公众号',
  douyin: '抖音',
  video: '视频号',
  xiaohongshu: '小红书',
  custom: '自定义',
};

export function platformName(key: string): string {
  return Object.hasOwn(PLATFORM_NAMES, key) ? PLATFORM_NAMES[key]! : key;
}

export type StatusTone = 'success' | 'danger' | 'warning' | 'muted';

export const CREDENTIAL_STATUS_META: Record<string, { label: string; tone: StatusTone }> = {
  valid: { label: '有效', tone: 'success' },
  invalid: { label: '失效', tone: 'danger' },
  expired: { label: '已过期', tone: 'warning' },
  restricted: { label: '账号受限', tone: 'warning' },
  pending: { label: '待扫码', tone: 'warning' },
  unknown: { label: '未校验', tone: 'muted' },
};

export function statusMeta(status: string): { label: string; tone: StatusTone } {
  return Object.hasOwn(CREDENTIAL_STATUS_META, status) ? CREDENTIAL_STATUS_META[status]! : CREDENTIAL_STATUS_META['unknown']!;
}

/** The card's status tag: a passed end of validity wins over what the service last said. */
export function shownStatus(credential: Pick<PlatformCredential, 'status' | 'expiresAt'>, now: number = Date.now()): { label: string; tone: StatusTone } {
  if (credential.expiresAt) {
    const end = Date.parse(credential.expiresAt);
    if (Number.isFinite(end) && end < now) return { label: '已过期', tone: 'warning' };
  }
  return statusMeta(credential.status);
}

export function formatCredentialTime(iso: string | undefined): string {
  if (!iso) return '—';
  const time = new Date(iso);
  if (Number.isNaN(time.getTime())) return '—';
  return time.toLocaleString('zh-CN', { month: 'numeric', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}

export interface CustomRow {
  uid: string;
  key: string;
  value: string;
}

const CUSTOM_NAME = /^[A-Za-z][A-Za-z0-9_]{0,59}$/;

/** The fields of a new "api" credential, or the first complaint (the error notice's text). */
export function collectAddFields(
  platformLabel: string,
  templates: readonly FieldTemplate[],
  values: Readonly<Record<string, string>>,
  rows: readonly CustomRow[],
): { fields: Record<string, string> } | { error: string } {
  const fields: Record<string, string> = {};
  for (const template of templates) {
    const value = (values[template.key] ?? '').trim();
    if (value === '') return { error: `「${platformLabel}」需要填写 ${template.key}` };
    fields[template.key] = value;
  }
  for (const row of rows) {
    const name = row.key.trim().toUpperCase();
    const value = row.value.trim();
    if (name === '' && value === '') continue;
    if (!CUSTOM_NAME.test(name)) return { error: `自定义字段名不合法：${name === '' ? '(空)' : name}` };
    if (value === '') return { error: `自定义字段「${name}」缺少值` };
    if (Object.hasOwn(fields, name)) return { error: `字段「${name}」与模板重复` };
    fields[name] = value;
  }
  if (Object.keys(fields).length === 0) return { error: '至少填写一个字段' };
  return { fields };
}

/** An overwrite: values as typed (not trimmed), and the names to clear; null when nothing changes. */
export function overwritePatch(values: Readonly<Record<string, string>>, removals: ReadonlySet<string>): { fields?: Record<string, string>; removeFields?: string[] } | null {
  const fields: Record<string, string> = {};
  for (const [key, value] of Object.entries(values)) if (value !== '') fields[key] = value;
  const removeFields = [...removals];
  const hasFields = Object.keys(fields).length > 0;
  if (!hasFields && removeFields.length === 0) return null;
  return { ...(hasFields ? { fields } : {}), ...(removeFields.length > 0 ? { removeFields } : {}) };
}

export function qrLoginPrompt(platformLabel: string, alias: string): string {
  return `帮我扫码登录${platformLabel}账号，账号别名「${alias}」。用 platform-login 技能：打开登录页后把二维码发给我扫码。`;
}

export function appSecretPrompt(alias: string, appid: string): string {
  return `请引导我获取公众号 AppSecret 并保存为凭据「${alias}」，appId 为 ${appid}。用 wechat-mp-secret 技能：打开微信开发者平台控制台 → 截二维码让我用管理员微信扫码 → 提取开发密钥（不要在对话中显示）→ 自动加密入库；并把本机的出口 IP 加入公众号 API 白名单（助手会自动处理，无需我手动填写）。`;
}

export type LoginMethod = 'account_pwd' | 'phone_sms';

/** The custom-system hand-over: says whether a password was typed, never the password. */
export function customAccessPrompt(form: { name: string; address: string; method: LoginMethod; account: string; password: string }): string {
  const account = form.account.trim() || '待你提供';
  const login =
    form.method === 'phone_sms'
      ? `手机号+短信验证码登录（手机号：${account}）`
      : `账号密码登录（账号：${account}，${form.password !== '' ? '密码已提供' : '无密码'}）`;
  return `请帮我接入自定义系统「${form.name.trim()}」（${form.address.trim()}），登录方式：${login}。用 tern-browser 打开系统完成登录（如需验证码/短信码会来问我），登录后：1) 探测该系统接口（优先 OpenAPI/Swagger 文档路径与页面引用的接口），整理成接口文档；2) 把接口文档存入我的知识库；3) 把登录凭据保存到连接器。`;
}
