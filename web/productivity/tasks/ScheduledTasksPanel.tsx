// The scheduled tasks dialog: templates handed to the chat for the agent to plan a daily task,
// the workspace's tasks, changing a task's time and cancelling it. The client never creates a task.
import { messageOf } from '../../core/api/apiError';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { clipped, shownName } from '../../core/display';
import { confirmDialog } from '../../core/notices/confirm';
import { toast } from '../../core/notices/toast';
import { PlusIcon } from '../../core/ui/icons';
import { ChevronUpIcon, ClockIcon, CloseIcon } from '../icons';
import { deleteScheduledTask, fetchScheduledTasks, updateScheduledTask, type ScheduledTask } from './scheduledTasksApi';
import { ListEmpty, ListFailed, ListLoading, ListMore, SHOWN_CARDS, useCardsDrawn } from '../listState';
import { TemplateForm } from '../templateForm';
import { firstTasks, formatNextRun, scheduledTaskTimeLabel } from './taskTime';
import { DAILY_BRIEFING_TEMPLATE, SCHEDULED_TASK_TEMPLATES, TIME_PRESETS } from './templates';
import '../productivity.css';

export interface ScheduledTasksPanelProps {
  open: boolean;
  onClose: () => void;
  onCompose: (text: string) => void;
}

// A card shows three lines of its prompt; the rest is never laid out.
const PROMPT_SHOWN = 400;

function TaskCard({
  task,
  editing,
  onEdit,
  onCancelTask,
  editor,
}: {
  task: ScheduledTask;
  editing: boolean;
  onEdit: () => void;
  onCancelTask: () => void;
  editor: React.ReactNode;
}) {
  const paper = task.kind === 'paper';
  return (
    <div className={task.enabled ? 'st-card' : 'st-card disabled'} data-task-id={task.id}>
      <span className="st-card-icon" aria-hidden="true">
        <ClockIcon />
      </span>
      <div className="st-card-main">
        <div className="st-card-title">
          <span className="st-card-name">{shownName(task.name)}</span>
          <span className={paper ? 'st-badge paper' : task.enabled ? 'st-badge' : 'st-badge off'}>
            {paper ? '模拟盘' : task.enabled ? '每天' : '已停用'}
          </span>
        </div>
        <div className="st-card-prompt">{clipped(task.prompt, PROMPT_SHOWN)}</div>
        <div className="st-card-meta">
          <ClockIcon size={12} />
          <span>每天 {scheduledTaskTimeLabel(task)}</span>
          <span>下次 {formatNextRun(task.nextRunAt)}</span>
        </div>
      </div>
      {!editing && (
        <div className="st-card-actions">
          {!paper && (
            <button type="button" className="st-text-btn" onClick={onEdit}>
              修改时间
            </button>
          )}
          <button type="button" className="st-text-btn st-cancel" onClick={onCancelTask}>
            取消任务
          </button>
        </div>
      )}
      {editing && editor}
    </div>
  );
}

export function ScheduledTasksPanel({ open, onClose, onCompose }: ScheduledTasksPanelProps) {
  const [tasks, setTasks] = useState<ScheduledTask[]>([]);
  const [loading, setLoading] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [text, setText] = useState(DAILY_BRIEFING_TEMPLATE);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [editTime, setEditTime] = useState('09:00');
  const [saving, setSaving] = useState(false);
  const timeInput = useRef<HTMLInputElement>(null);
  const shownCount = useRef(0);
  shownCount.current = tasks.length;
  // Each load of the list draws its cards afresh, a few per task.
  const [loadRound, setLoadRound] = useState(0);

  const load = useCallback(async () => {
    setLoading(true);
    setLoadError(null);
    try {
      setTasks(await fetchScheduledTasks());
      setLoadRound((r) => r + 1);
    } catch (err) {
      const message = messageOf(err, '读取定时任务失败');
      // A failed refresh keeps the tasks shown and says so; with none shown yet the failure
      // takes the list's place, never an empty list.
      if (shownCount.current > 0) toast.error(message);
      else setLoadError(message);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    if (!open) return;
    setEditingId(null);
    setFormOpen(false);
    setText(DAILY_BRIEFING_TEMPLATE);
    void load();
  }, [open, load]);

  useEffect(() => {
    if (editingId) timeInput.current?.focus();
  }, [editingId]);

  const shown = useMemo(() => firstTasks(tasks, SHOWN_CARDS), [tasks]);
  const drawn = useCardsDrawn(shown.length, loadRound);

  if (!open) return null;

  const save = async (id: string) => {
    setSaving(true);
    try {
      const task = await updateScheduledTask(id, { time: editTime });
      setTasks((prev) => prev.map((t) => (t.id === task.id ? task : t)));
      setEditingId(null);
      toast.success(`已改为每天 ${task.time || editTime}`);
    } catch (err) {
      toast.error(messageOf(err, '修改定时任务失败'));
    } finally {
      setSaving(false);
    }
  };

  const cancelTask = async (task: ScheduledTask) => {
    if (!(await confirmDialog(`确定取消「${shownName(task.name, 100)}」吗？`, '取消定时任务'))) return;
    try {
      await deleteScheduledTask(task.id);
      setTasks((prev) => prev.filter((t) => t.id !== task.id));
      toast.success('定时任务已取消');
    } catch (err) {
      toast.error(messageOf(err, '取消定时任务失败'));
    }
  };

  const enabledCount = tasks.filter((t) => t.enabled).length;

  const editor = (id: string) => (
    <div className="st-time-editor">
      <div className="st-time-head">
        修改执行时间<small>每天按北京时间执行</small>
      </div>
      <div className="st-time-row">
        {/* A text field, not type="time": the browser's own time field follows the browser's
            language (09:00 AM under English), and the time here is always read as 24-hour. */}
        <input
          ref={timeInput}
          type="text"
          inputMode="numeric"
          maxLength={5}
          placeholder="HH:MM"
          className="frame-input st-time-input"
          aria-label="修改执行时间"
          value={editTime}
          onChange={(e) => setEditTime(e.target.value.replace(/[^\d:]/g, ''))}
        />
        {TIME_PRESETS.map((p) => (
          <button key={p} type="button" className={p === editTime ? 'st-preset active' : 'st-preset'} onClick={() => setEditTime(p)}>
            {p}
          </button>
        ))}
      </div>
      <div className="st-time-actions">
        <button type="button" className="frame-btn" onClick={() => setEditingId(null)}>
          取消
        </button>
        <button type="button" className="frame-btn primary" disabled={saving} onClick={() => void save(id)}>
          {saving ? '保存中…' : '保存修改'}
        </button>
      </div>
    </div>
  );

  return (
    <div className="st-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className="st-dialog" role="dialog" aria-modal="true" aria-label="定时任务">
        <div className="st-header">
          <span className="st-header-icon" aria-hidden="true">
            <ClockIcon />
          </span>
          <div className="st-header-text">
            <h2 className="st-title">定时任务</h2>
            <p className="st-subtitle">用模板描述需求，由助手分析后创建</p>
          </div>
          <button type="button" className="frame-btn st-new" onClick={() => setFormOpen((v) => !v)}>
            {formOpen ? <ChevronUpIcon /> : <PlusIcon size={14} />}
            {formOpen ? '收起' : '新建任务'}
          </button>
          <button type="button" className="settings-close" title="关闭" aria-label="关闭" onClick={onClose}>
            <CloseIcon />
          </button>
        </div>
        <div className="st-body">
          {formOpen && (
            <TemplateForm
              className="st-form"
              title="任务模板"
              subtitle="编辑后带入会话，助手会先分析再和你确认，不会直接创建"
              label="任务描述"
              editorClassName="frame-input st-editor"
              rows={10}
              placeholder="描述你想让助手每天固定完成的事情…"
              text={text}
              onChange={setText}
              emptyText="请先编辑任务模板"
              onCollapse={() => setFormOpen(false)}
              onCompose={(trimmed) => {
                onCompose(trimmed);
                onClose();
              }}
            >
              <div className="st-presets">
                {SCHEDULED_TASK_TEMPLATES.map((t) => (
                  <button key={t.label} type="button" className={text === t.text ? 'st-preset active' : 'st-preset'} onClick={() => setText(t.text)}>
                    {t.label}
                  </button>
                ))}
              </div>
            </TemplateForm>
          )}
          <div className="st-list-head">
            <span>
              已安排 <b className="st-count">{enabledCount}</b>
            </span>
            <button type="button" className="st-text-btn" disabled={loading} onClick={() => void load()}>
              {loading ? '刷新中' : '刷新'}
            </button>
          </div>
          {loading && tasks.length === 0 ? (
            <ListLoading />
          ) : loadError !== null ? (
            <ListFailed title="定时任务加载失败" message={loadError} onRetry={() => void load()} />
          ) : tasks.length === 0 ? (
            <ListEmpty className="st-empty" icon={<ClockIcon size={28} />} title="还没有定时任务" text="把一个每天重复的想法交给助手，让它先帮你分析并制定执行方案。">
              <button type="button" className="frame-btn primary" onClick={() => setFormOpen(true)}>
                新建第一个任务
              </button>
            </ListEmpty>
          ) : (
            <div className="st-cards">
              {shown.slice(0, drawn).map((task) => (
                <TaskCard
                  key={task.id}
                  task={task}
                  editing={editingId === task.id}
                  onEdit={() => {
                    setEditTime(task.time || '09:00');
                    setEditingId(task.id);
                  }}
                  onCancelTask={() => void cancelTask(task)}
                  editor={editor(task.id)}
                />
              ))}
              <ListMore hidden={tasks.length - shown.length} unit="个任务" />
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
