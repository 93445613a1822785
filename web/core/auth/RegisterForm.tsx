import type { ReactNode } from 'react';
import { AuthField } from './AuthField';
import { SubmitButton } from './SubmitButton';
import type { RegisterValues } from './validation';

type Props = {
  values: RegisterValues;
  onField: (field: keyof RegisterValues, value: string) => void;
  busy: boolean;
  captchaBox: ReactNode;
  onSubmit: () => void;
  onBack: () => void;
};

export function RegisterForm({ values, onField, busy, captchaBox, onSubmit, onBack }: Props) {
  return (
    <div className="auth-view">
      <div className="auth-head auth-head-row">
        <div>
          <h1>创建账号</h1>
          <p>凭邀请码注册，一码一用户</p>
        </div>
        <button type="button" className="auth-back" onClick={onBack}>
          <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2"
            strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
            <polyline points="15 18 9 12 15 6" />
          </svg>
          返回登录
        </button>
      </div>
      <form
        className="auth-form"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          onSubmit();
        }}
      >
        <div className="auth-grid">
          <AuthField
            id="register-invite"
            className="auth-span-2"
            label="邀请码"
            placeholder="请输入邀请码"
            autoComplete="off"
            value={values.inviteCode}
            onValue={(v) => onField('inviteCode', v)}
          />
          <AuthField
            id="register-name"
            label="昵称"
            placeholder="2-20个字符"
            autoComplete="nickname"
            value={values.name}
            onValue={(v) => onField('name', v)}
          />
          <AuthField
            id="register-phone"
            label="手机号"
            type="tel"
            inputMode="numeric"
            placeholder="11位手机号"
            autoComplete="tel"
            value={values.phone}
            onValue={(v) => onField('phone', v)}
          />
          <AuthField
            id="register-password"
            label="密码"
            type="password"
            placeholder="至少8位，含大小写/数字/符号"
            autoComplete="new-password"
            value={values.password}
            onValue={(v) => onField('password', v)}
          />
          <AuthField
            id="register-confirm"
            label="确认密码"
            type="password"
            placeholder="再次输入密码"
            autoComplete="new-password"
            value={values.confirm}
            onValue={(v) => onField('confirm', v)}
          />
          <AuthField
            id="register-captcha"
            className="auth-span-2"
            label="验证码"
            placeholder="请输入验证码"
            autoComplete="off"
            value={values.captcha}
            onValue={(v) => onField('captcha', v)}
            after={captchaBox}
          />
        </div>
        <SubmitButton busy={busy}>注册并登录</SubmitButton>
      </form>
      <div className="auth-foot auth-note">
        新用户注册赠送 <strong>1,000</strong> 积分
      </div>
    </div>
  );
}
