// 连接器: platform accounts, the hand-over of a custom system to the agent, and MCP services. The
// panel stays mounted with the chat page and keeps its tab and the custom form while closed.
import { useEffect } from 'react';
import { FrameContent, FrameTabs, FullWindowFrame } from '../../core/frame/FullWindowFrame';
import { useUIStore } from '../../core/ui/uiStore';
import { CredentialsManager } from './CredentialsManager';
import { customAccessPrompt } from './credentialRules';
import { McpServicesPanel } from './McpServicesPanel';
import { useConnectorsStore, type ConnectorsTab } from './connectorsStore';
import '../styles/connectors.css';

export interface ConnectorsPanelProps {
  isFullscreen: boolean;
}

const TABS: readonly { key: ConnectorsTab; label: string; description: string }[] = [
  { key: 'platform', label: '平台账号', description: '管理常规平台的账号与凭据，助手会用它们完成发文、发布、数据回看等动作' },
  { key: 'custom', label: '自定义接入', description: '提供系统登录信息，助手自动登录、扫描接口并整理成文档存入知识库' },
  { key: 'mcp', label: 'MCP 服务', description: '接入 MCP 服务，其工具会出现在智能体的能力列表里，可直接调用' },
];

const close = () => useUIStore.getState().setConnectorOpen(false);

function CustomAccessForm() {
  const form = useConnectorsStore((s) => s.custom);
  const setCustom = useConnectorsStore((s) => s.setCustom);
  const ready = form.name.trim() !== '' && form.address.trim() !== '';

  const start = () => {
    if (!ready) return;
    useUIStore.getState().setInputText(customAccessPrompt(form));
    close();
  };

  return (
    <div className="connectors-custom">
      <label className="secrets-label" htmlFor="custom-name">
        系统名称 <span className="secrets-required">*</span>
      </label>
      <input id="custom-name" className="secrets-input" value={form.name} placeholder="如：内部订单系统" onChange={(e) => setCustom({ name: e.target.value })} />
      <label className="secrets-label" htmlFor="custom-address">
        系统地址 <span className="secrets-required">*</span>
      </label>
      <input id="custom-address" className="secrets-input" value={form.address} placeholder="https://..." onChange={(e) => setCustom({ address: e.target.value })} />
      <span className="secrets-label">登录方式</span>
      <div className="secrets-choices" role="radiogroup" aria-label="登录方式">
        {(
          [
            ['account_pwd', '账号密码 + 验证码', '支持图形验证码场景'],
            ['phone_sms', '手机号 + 短信验证码', '登录时向你确认短信码'],
          ] as const
        ).map(([key, title, note]) => (
          <button key={key} type="button" role="radio" aria-checked={form.method === key} className={form.method === key ? 'secrets-choice active' : 'secrets-choice'} onClick={() => setCustom({ method: key })}>
            <strong>{title}</strong>
            <span>{note}</span>
          </button>
        ))}
      </div>
      <label className="secrets-label" htmlFor="custom-account">
        {form.method === 'account_pwd' ? '账号' : '手机号'}
      </label>
      <input id="custom-account" className="secrets-input" value={form.account} onChange={(e) => setCustom({ account: e.target.value })} />
      {form.method === 'account_pwd' && (
        <>
          <label className="secrets-label" htmlFor="custom-password">
            密码 <span className="secrets-muted">(保存后仅以密文存储)</span>
          </label>
          <input id="custom-password" className="secrets-input" type="password" autoComplete="new-password" value={form.password} onChange={(e) => setCustom({ password: e.target.value })} />
        </>
      )}
      <div className="connectors-start">
        <button type="button" className="frame-btn primary" disabled={!ready} onClick={start}>
          开始接入
        </button>
        <span className="secrets-muted">点击后会填好指令并发送到对话，跟着助手引导完成即可</span>
      </div>
    </div>
  );
}

export function ConnectorsPanel({ isFullscreen }: ConnectorsPanelProps) {
  const open = useUIStore((s) => s.connectorOpen);
  const tab = useConnectorsStore((s) => s.tab);
  const setTab = useConnectorsStore((s) => s.setTab);

  // The typed password is forgotten with the chat page that hosts the panel.
  useEffect(() => () => useConnectorsStore.getState().reset(), []);

  if (!open) return null;
  const current = TABS.find((t) => t.key === tab) ?? TABS[0]!;
  return (
    <FullWindowFrame title="连接器" onClose={close} isFullscreen={isFullscreen} className="connectors-page">
      <FrameTabs tabs={TABS} current={tab} onSelect={setTab} />
      <FrameContent>
        <div className="connectors-column">
          <p className="connectors-description">{current.description}</p>
          {tab === 'platform' && <CredentialsManager onClose={close} />}
          {tab === 'custom' && <CustomAccessForm />}
          {tab === 'mcp' && <McpServicesPanel />}
        </div>
      </FrameContent>
    </FullWindowFrame>
  );
}
