// What the user put into the sign-in form that index.html carries before the application took it
// over. Taken from the markup just before the application adopts it, so that the sign-in screen's
// first state holds the same values the fields show; the fields themselves, their caret and focus
// are never replaced.
import { REMEMBER_PWD_FLAG_KEY } from './rememberedPassword';

export type TypedSignIn = { account: string; password: string; captcha: string; remember: boolean };

let typed: TypedSignIn | null = null;

export function rememberFlagIsOn(): boolean {
  try {
    return localStorage.getItem(REMEMBER_PWD_FLAG_KEY) === '1';
  } catch {
    return false;
  }
}

/**
 * Reads the prerendered form in `container`. The tick box keeps a tick the user gave it, else
 * shows the stored choice, as the screen's first render will: the adopted markup must agree with it.
 */
export function takeTypedSignIn(container: ParentNode): void {
  const field = (id: string) => container.querySelector<HTMLInputElement>(`input#${id}`)?.value ?? '';
  const box = container.querySelector<HTMLInputElement>('.auth-remember input[type="checkbox"]');
  const remember = !!box?.checked || rememberFlagIsOn();
  if (box) box.checked = remember;
  typed = { account: field('login-account'), password: field('login-password'), captcha: field('login-captcha'), remember };
}

/** What takeTypedSignIn found, until the sign-in screen has started from it. */
export function typedSignIn(): TypedSignIn | null {
  return typed;
}

export function forgetTypedSignIn(): void {
  typed = null;
}
