import { useAuthStore } from '../session/authStore';

/** Tells a user whose account was just signed in on another device why they are back here. */
export function KickedNotice() {
  const kickedReason = useAuthStore((s) => s.kickedReason);
  const setKickedReason = useAuthStore((s) => s.setKickedReason);
  if (!kickedReason) return null;

  return (
    <div className="kicked-overlay">
      <div className="kicked-card" role="alertdialog" aria-modal="true" aria-labelledby="kicked-title">
        <div className="kicked-icon" aria-hidden="true">
          !
        </div>
        <div id="kicked-title" className="kicked-title">
          账号在其他设备登录
        </div>
        <p className="kicked-text">
          您的账号刚刚在另一台设备上登录，为保障账号安全，当前设备已自动退出登录。
          <br />
          如非本人操作，请及时修改密码。
        </p>
        <button type="button" className="kicked-button" onClick={() => setKickedReason(null)}>
          我知道了
        </button>
      </div>
    </div>
  );
}
