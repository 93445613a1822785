import { useCallback, useEffect, useRef, useState } from 'react';
import { Navigate, useLocation, useNavigate } from 'react-router';
import { fetchCaptcha, loginWithAccount, registerAccount } from '../api/account';
import { useSessionValid } from '../session/sessionValid';
import { toast } from '../notices/toast';
import { useAuthStore } from '../session/authStore';
import { AuthBrand } from './AuthBrand';
import { CaptchaBox } from './CaptchaBox';
import { KickedNotice } from './KickedNotice';
import { RegisterForm } from './RegisterForm';
import {
  clearRememberedPassword,
  loadRememberedLogin,
  storeRememberedLogin,
} from './rememberedPassword';
import { SignInForm } from './SignInForm';
import { forgetTypedSignIn, rememberFlagIsOn, typedSignIn } from './typedBeforeStart';
import {
  filterCaptchaInput,
  filterInviteInput,
  filterNameInput,
  filterPhoneInput,
  validateRegistration,
  validateSignIn,
  type RegisterValues,
  type SignInValues,
} from './validation';
import '../styles/auth.css';
import { messageOf } from '../api/apiError';

function failureText(err: unknown, fallback: string): string {
  return messageOf(err, fallback);
}

/** One captcha serves both views; fetching a new one empties the answer. */
function useCaptcha(clearAnswer: () => void) {
  const [captchaId, setCaptchaId] = useState('');
  const [svg, setSvg] = useState('');
  const [busy, setBusy] = useState(false);
  const latest = useRef(0);

  const refresh = useCallback(() => {
    const ticket = ++latest.current;
    setBusy(true);
    clearAnswer();
    fetchCaptcha()
      .then((reply) => {
        if (ticket !== latest.current) return;
        setCaptchaId(reply.captchaId);
        setSvg(reply.svg);
      })
      .catch((err) => {
        // The old picture stays; a click on it tries again.
        console.error('获取验证码失败', err);
      })
      .finally(() => {
        if (ticket === latest.current) setBusy(false);
      });
  }, [clearAnswer]);

  return { captchaId, svg, busy, refresh };
}

const EMPTY_REGISTRATION: Omit<RegisterValues, 'captcha'> = {
  inviteCode: '',
  name: '',
  phone: '',
  password: '',
  confirm: '',
};

const REGISTER_FILTERS: Partial<Record<keyof RegisterValues, (v: string) => string>> = {
  inviteCode: filterInviteInput,
  name: filterNameInput,
  phone: filterPhoneInput,
};

/** Sign-in and registration; `initialFlipped` opens the registration view. */
export function LoginPage({ initialFlipped = false }: { initialFlipped?: boolean }) {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const sessionValid = useSessionValid();
  const currentWorkspaceId = useAuthStore((s) => s.currentWorkspaceId);

  const [registering, setRegistering] = useState(initialFlipped);
  // Typed into the page's own copy of the form before the application took it over, if anything.
  const [signIn, setSignIn] = useState(() => ({ account: typedSignIn()?.account ?? '', password: typedSignIn()?.password ?? '' }));
  const [registration, setRegistration] = useState(EMPTY_REGISTRATION);
  const [captcha, setCaptcha] = useState(() => typedSignIn()?.captcha ?? '');
  const [remember, setRemember] = useState(() => typedSignIn()?.remember ?? rememberFlagIsOn());
  useEffect(forgetTypedSignIn, []);
  const [error, setError] = useState('');
  // Editing after a failure hides its line but keeps the line's room until the form is sent
  // again, so that 登录 does not move under the pointer.
  const [errorKept, setErrorKept] = useState(false);
  const [busy, setBusy] = useState(false);

  const clearCaptchaAnswer = useCallback(() => setCaptcha(''), []);
  const captchaState = useCaptcha(clearCaptchaAnswer);
  const { refresh: refreshCaptcha } = captchaState;

  // Set when this page itself moves on after signing in, so that the
  // valid-session redirect does not replace the entry it just pushed.
  const leaving = useRef(false);
  // A signed-in user only passes through on the way to the next screen.
  const passingThrough = sessionValid && !leaving.current;

  const started = useRef(false);
  useEffect(() => {
    // Nothing to fetch for a page that redirects at once.
    if (passingThrough || started.current) return;
    started.current = true;
    refreshCaptcha();
    loadRememberedLogin()
      .then(({ account, remember: on, password }) => {
        // What the user has typed meanwhile wins over what was remembered.
        if (account) setSignIn((cur) => (cur.account ? cur : { ...cur, account }));
        if (on && password) {
          setSignIn((cur) => (cur.password ? cur : { ...cur, password }));
          setRemember(true);
        }
      })
      .catch((err) => console.error('[auth] reading the remembered sign-in failed:', err));
  }, [passingThrough, refreshCaptcha]);

  if (passingThrough) return <Navigate to={currentWorkspaceId ? '/chat' : '/workspace'} replace />;

  const switchView = (toRegistration: boolean) => {
    setRegistering(toRegistration);
    setError('');
    const path = toRegistration ? '/register' : '/login';
    if (pathname !== path) navigate(path, { replace: true });
  };

  const editSignIn = (field: keyof SignInValues, value: string) => {
    if (error) setErrorKept(true);
    if (field === 'captcha') setCaptcha(filterCaptchaInput(value));
    else setSignIn((cur) => ({ ...cur, [field]: value }));
  };

  const editRegistration = (field: keyof RegisterValues, value: string) => {
    setError('');
    if (field === 'captcha') {
      setCaptcha(filterCaptchaInput(value));
      return;
    }
    const filter = REGISTER_FILTERS[field];
    setRegistration((cur) => ({ ...cur, [field]: filter ? filter(value) : value }));
  };

  const submitSignIn = async () => {
    if (busy) return;
    setError('');
    setErrorKept(false);
    const problem = validateSignIn({ ...signIn, captcha });
    if (problem) {
      setError(problem);
      return;
    }
    const account = signIn.account.trim();
    const { password } = signIn;
    setBusy(true);
    try {
      const reply = await loginWithAccount({
        account,
        password,
        captchaId: captchaState.captchaId,
        captchaCode: captcha.trim(),
      });
      try {
        await storeRememberedLogin(account, password, remember);
      } catch (err) {
        console.error('[auth] remembering the sign-in failed:', err);
      }
      leaving.current = true;
      useAuthStore.getState().setLogin(reply.token, reply.user, reply.workspaces);
      navigate('/workspace');
    } catch (err) {
      setError(failureText(err, '登录失败'));
      // Whatever went wrong, a remembered password is no longer trusted; the
      // tick box stays so that the next success stores it again.
      clearRememberedPassword();
      refreshCaptcha();
    } finally {
      setBusy(false);
    }
  };

  const submitRegistration = async () => {
    if (busy) return;
    setError('');
    const problem = validateRegistration({ ...registration, captcha });
    if (problem) {
      toast.error(problem);
      return;
    }
    setBusy(true);
    try {
      const reply = await registerAccount({
        inviteCode: registration.inviteCode.trim(),
        name: registration.name.trim(),
        phone: registration.phone.trim(),
        password: registration.password,
        captchaId: captchaState.captchaId,
        captchaCode: captcha.trim(),
      });
      leaving.current = true;
      useAuthStore.getState().setLogin(reply.token, reply.user, reply.workspaces);
      navigate('/workspace');
    } catch (err) {
      toast.error(failureText(err, '注册失败'));
      refreshCaptcha();
    } finally {
      setBusy(false);
    }
  };

  const captchaBox = <CaptchaBox svg={captchaState.svg} busy={captchaState.busy} onRefresh={refreshCaptcha} />;

  return (
    <div className="login-page app-scroll">
      <div className="login-drag-bar" data-drag-region="" />
      <div className="auth-shell">
        <AuthBrand />
        <section className="auth-panel app-scroll">
          {registering ? (
            <RegisterForm
              values={{ ...registration, captcha }}
              onField={editRegistration}
              busy={busy}
              captchaBox={captchaBox}
              onSubmit={() => void submitRegistration()}
              onBack={() => switchView(false)}
            />
          ) : (
            <SignInForm
              values={{ ...signIn, captcha }}
              onField={editSignIn}
              remember={remember}
              onRemember={(on) => {
                if (error) setErrorKept(true);
                setRemember(on);
              }}
              error={error}
              errorKept={errorKept}
              busy={busy}
              captchaBox={captchaBox}
              onSubmit={() => void submitSignIn()}
              onRegister={() => switchView(true)}
            />
          )}
        </section>
      </div>
      <KickedNotice />
    </div>
  );
}
