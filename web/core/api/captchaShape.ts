// The captcha reply, checked before the picture is drawn and its id sent back.
import { isId, isRecord } from '../session/valueGuards';

export interface CaptchaReply {
  captchaId: string;
  /** SVG markup of the captcha image. */
  svg: string;
}

/** The usable captcha, or null without a text id and text markup. */
export function toCaptcha(value: unknown): CaptchaReply | null {
  if (!isRecord(value) || !isId(value.captchaId) || typeof value.svg !== 'string') return null;
  return { captchaId: value.captchaId, svg: value.svg };
}
