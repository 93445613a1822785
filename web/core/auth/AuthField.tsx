import type { InputHTMLAttributes, ReactNode } from 'react';

type FieldProps = {
  id: string;
  label: string;
  value: string;
  onValue: (value: string) => void;
  className?: string;
  /** Shown right of the input (the captcha picture). */
  after?: ReactNode;
} & Omit<InputHTMLAttributes<HTMLInputElement>, 'id' | 'value' | 'onChange' | 'className'>;

/** A labelled text input of the sign-in and registration forms. */
export function AuthField({ id, label, value, onValue, className, after, ...input }: FieldProps) {
  const field = <input id={id} value={value} onChange={(e) => onValue(e.target.value)} {...input} />;
  return (
    <div className={className ? `auth-field ${className}` : 'auth-field'}>
      <label htmlFor={id}>{label}</label>
      {after ? (
        <div className="login-captcha-row">
          {field}
          {after}
        </div>
      ) : (
        field
      )}
    </div>
  );
}
