/**
 * The captcha picture. The service's SVG is shown through an <img> with a
 * data: address, never as live markup, so nothing inside it can run.
 */
export function CaptchaBox({ svg, busy, onRefresh }: { svg: string; busy: boolean; onRefresh: () => void }) {
  return (
    <button
      type="button"
      className={busy ? 'login-captcha-img busy' : 'login-captcha-img'}
      title="点击刷新验证码"
      aria-label="点击刷新验证码"
      onClick={onRefresh}
    >
      {svg && <img src={captchaImageUrl(svg)} width={128} height={40} alt="验证码" draggable={false} />}
    </button>
  );
}

function captchaImageUrl(svg: string): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}
