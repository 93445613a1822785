export interface BroadcastMessage {
  title: string;
  /** Shown when the broadcast carries no text of its own. */
  desc: string;
  level: 'warn' | 'error';
}

/** Codes the broadcast bar knows; others are stored but shown by nothing. */
export const BROADCAST_MESSAGES: Readonly<Record<number, BroadcastMessage>> = {
  401: { title: '登录已过期', desc: '您的登录状态已失效，请重新登录', level: 'warn' },
  402: { title: '请求付费失败', desc: '付费请求未能完成，请稍后重试', level: 'error' },
  403: { title: '没有权限', desc: '您没有权限执行该操作', level: 'warn' },
  429: { title: '请求过于频繁', desc: '请求太频繁了，请稍后再试', level: 'warn' },
  452: { title: '积分已用完', desc: '积分余额不足，无法继续使用智能体对话，请联系管理员充值', level: 'error' },
  500: { title: '服务器开小差了', desc: '服务暂时不可用，请稍后重试', level: 'error' },
  501: { title: '功能未开放', desc: '该功能暂未开放，敬请期待', level: 'warn' },
  504: { title: '模型响应超时', desc: '本次任务已自动终止，请重新发送消息重试', level: 'warn' },
  505: { title: '文件接收失败', desc: '文件数据过大或损坏，请让 AI 重新发送该文件', level: 'error' },
};
