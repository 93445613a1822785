// The notice that replaces a reply when the account's credits are used up.
import { useUIStore } from '../../core/ui/uiStore';
import { AlertIcon, CardIcon } from './icons';

export function RechargeButton() {
  return (
    <button type="button" className="recharge-button" onClick={() => useUIStore.getState().setMemberCenterOpen(true)}>
      <CardIcon size={14} />
      去充值
    </button>
  );
}

export function RechargeCard() {
  return (
    <div className="recharge-card" role="alert">
      <AlertIcon size={18} className="recharge-icon" />
      <div className="recharge-body">
        <div className="recharge-title">积分已用尽</div>
        <div className="recharge-text">您的积分余额已用完，无法继续使用智能体对话。前往会员中心充值后即可恢复使用。</div>
        <RechargeButton />
      </div>
    </div>
  );
}
