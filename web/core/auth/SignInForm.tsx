import type { ReactNode } from 'react';
import { AuthField } from './AuthField';
import { SubmitButton } from './SubmitButton';
import type { SignInValues } from './validation';

type Props = {
  values: SignInValues;
  onField: (field: keyof SignInValues, value: string) => void;
  remember: boolean;
  onRemember: (remember: boolean) => void;
  error: string;
  /** The error line is out of date: it keeps its room, unseen. */
  errorKept: boolean;
  busy: boolean;
  captchaBox: ReactNode;
  onSubmit: () => void;
  onRegister: () => void;
};

export function SignInForm({ values, onField, remember, onRemember, error, errorKept, busy, captchaBox, onSubmit, onRegister }: Props) {
  return (
    <div className="auth-view">
      <div className="auth-head">
        <h1>欢迎回来</h1>
        <p>登录后继续使用岚序小助</p>
      </div>
      <form
        className="auth-form"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          onSubmit();
        }}
      >
        <AuthField
          id="login-account"
          label="账号"
          placeholder="请输入账号"
          autoComplete="username"
          value={values.account}
          onValue={(v) => onField('account', v)}
        />
        <AuthField
          id="login-password"
          label="密码"
          type="password"
          placeholder="请输入密码"
          autoComplete="current-password"
          value={values.password}
          onValue={(v) => onField('password', v)}
        />
        <AuthField
          id="login-captcha"
          label="验证码"
          placeholder="请输入验证码"
          autoComplete="off"
          value={values.captcha}
          onValue={(v) => onField('captcha', v)}
          after={captchaBox}
        />
        <div className="auth-row">
          <label className="auth-remember">
            <input type="checkbox" checked={remember} onChange={(e) => onRemember(e.target.checked)} />
            <span className="login-remember" aria-hidden="true">
              <svg width="10" height="10" viewBox="0 0 12 12" fill="none" stroke="currentColor" strokeWidth="2"
                strokeLinecap="round" strokeLinejoin="round">
                <polyline points="2.5 6.5 5 9 9.5 3.5" />
              </svg>
            </span>
            记住密码
          </label>
          <button type="button" className="auth-link" onClick={onRegister}>
            邀请码注册
          </button>
        </div>
        {error &&
          (errorKept ? (
            <div className="login-error kept" aria-hidden="true">
              {error}
            </div>
          ) : (
            <div className="login-error" role="alert">
              {error}
            </div>
          ))}
        <SubmitButton busy={busy}>登录</SubmitButton>
      </form>
      <div className="auth-foot">
        还没有账号？
        <button type="button" className="auth-link" onClick={onRegister}>
          使用邀请码注册
        </button>
      </div>
    </div>
  );
}
