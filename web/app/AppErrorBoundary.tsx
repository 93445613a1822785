import { Component, Fragment, type ErrorInfo, type ReactNode } from 'react';
import './styles/errorBoundary.css';

type Props = {
  children: ReactNode;
  /** Loads the page anew; the browser's reload unless a test passes its own. */
  reload?: () => void;
};

type State = { failed: boolean; attempt: number };

function reloadPage(): void {
  window.location.reload();
}

/**
 * The application root's last line: a render error anywhere below shows a
 * short notice with a way out instead of an empty window.
 */
export class AppErrorBoundary extends Component<Props, State> {
  override state: State = { failed: false, attempt: 0 };

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    // The runtime gives a component stack only in its debugging build.
    console.error('[app] render failed:', error, ...(info.componentStack ? [info.componentStack] : []));
  }

  private backToStart = (): void => {
    // The router below reads the address when it mounts again; the start
    // page then leads wherever the session allows.
    window.history.replaceState(null, '', '/');
    this.setState((s) => ({ failed: false, attempt: s.attempt + 1 }));
  };

  override render() {
    if (!this.state.failed) return <Fragment key={this.state.attempt}>{this.props.children}</Fragment>;
    return (
      <div className="app-error" role="alert">
        <h1 className="app-error-title">页面出错了</h1>
        <p className="app-error-text">请重新加载，或返回首页。</p>
        <div className="app-error-actions">
          <button type="button" className="app-error-btn primary" onClick={this.props.reload ?? reloadPage}>
            重新加载
          </button>
          <button type="button" className="app-error-btn" onClick={this.backToStart}>
            返回首页
          </button>
        </div>
      </div>
    );
  }
}
