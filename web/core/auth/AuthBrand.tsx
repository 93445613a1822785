const FEATURES = ['智能对话与多步骤任务', '文档、表格与数据分析', '图片、语音与视频生成'];

/** The brand column beside the sign-in forms; hidden in narrow windows. */
export function AuthBrand() {
  return (
    <aside className="auth-brand">
      <div className="auth-brand-head">
        <img className="auth-brand-logo" src="/logo.png" alt="岚序小助" />
        <div>
          <div className="auth-brand-name">岚序小助</div>
          <div className="auth-brand-tag">AI 办公助手</div>
        </div>
      </div>
      <div className="auth-brand-copy">
        <h2>
          把日常工作
          <br />
          交给 AI 完成
        </h2>
        <p>对话、文档、数据、图片与视频，一个工作空间完成。</p>
      </div>
      <ul className="auth-features">
        {FEATURES.map((f) => (
          <li key={f}>{f}</li>
        ))}
      </ul>
      <div className="auth-brand-foot">岚序小助 · 让每一天的工作更从容</div>
    </aside>
  );
}
